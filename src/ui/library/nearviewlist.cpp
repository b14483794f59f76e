#include "ui/library/nearviewlist.h"

#include "ui/library/homeviewmodel.h"

#include <QChildEvent>
#include <QGuiApplication>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

NearViewList::~NearViewList()
{
    // What the pointer held lands now, told to the other lists only.
    if (m_model) {
        disconnect(m_model, nullptr, this, nullptr);
        m_model->setListHovered(this, false);
    }
}

void NearViewList::setVisibleArea(const QRect& area)
{
    m_visible = area;
    placeWidgets();
}

void NearViewList::scheduleRelayout()
{
    if (m_relayoutPending)
        return;
    m_relayoutPending = true;
    QMetaObject::invokeMethod(this, &NearViewList::relayoutNow, Qt::QueuedConnection);
}

void NearViewList::relayoutNow()
{
    m_relayoutPending = false;
    // Whatever was held or waited for the list to be shown is in this layout.
    m_relayoutHeld = false;
    m_relayoutWhenShown = false;
    ++m_layouts;
    m_runChangesLaidOut = std::exchange(m_runChangesPending, false);
    emit aboutToLayOut();
    layOut();
    m_runChangesLaidOut = false;
    emit laidOut();
}

void NearViewList::scheduleRunRelayout()
{
    // Hidden in a shown window, what runs changed waits until the list shows
    // again. Only what runs change: a flow removed meanwhile is laid out at
    // once, so no widget of the list outlives the flow it shows.
    m_runChangesPending = true;
    if (!isVisible() && window()->isVisible()) {
        m_relayoutWhenShown = true;
        return;
    }
    if (!isHoldingLayout()) {
        scheduleRelayout();
        return;
    }
    m_relayoutHeld = true;
    refreshInPlace();
}

void NearViewList::holdChanged(bool holding)
{
    if (m_model)
        m_model->setListHovered(this, holding);
    if (!holding && m_relayoutHeld)
        scheduleRelayout();
}

void NearViewList::childEvent(QChildEvent* event)
{
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    QWidget::childEvent(event);
}

bool NearViewList::eventFilter(QObject* watched, QEvent* event)
{
    // A press on a card or row holds the layout until its release (or the
    // end of the drag it starts, which takes the release): the click acts on
    // what was under the pointer when it was pressed.
    // The left button only: a menu that a right press opens takes the release.
    const auto left = [event] { return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton; };
    if (m_hold) {
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) && left())
            m_hold->setPressed(true);
        else if (event->type() == QEvent::MouseButtonRelease && left())
            m_hold->setPressed(false);
    }
    return QWidget::eventFilter(watched, event);
}

void NearViewList::enterEvent(QEnterEvent* event)
{
    if (m_hold)
        m_hold->setPointerOver(true);
    QWidget::enterEvent(event);
}

void NearViewList::leaveEvent(QEvent* event)
{
    // A press whose release went elsewhere (a window that took it) is over
    // once no button is down.
    if (m_hold) {
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            m_hold->setPressed(false);
        m_hold->setPointerOver(false);
    }
    QWidget::leaveEvent(event);
}

void NearViewList::showEvent(QShowEvent* event)
{
    if (m_hold)
        m_hold->watchWindow(window()->windowHandle());
    // Laid out before the list is first painted again.
    if (m_relayoutWhenShown)
        relayoutNow();
    QWidget::showEvent(event);
}

void NearViewList::hideEvent(QHideEvent* event)
{
    // A click that opened a flow hides the list with the pointer still on
    // it: what waited lands while the list is away.
    // A hidden list is held by nothing: the pointer's moves over the window
    // are no longer its business.
    if (m_hold) {
        m_hold->watchWindow(nullptr);
        m_hold->forget();
    }
    QWidget::hideEvent(event);
}

void NearViewList::relayoutOnChangesOf(HomeViewModel& model, UiClock clock)
{
    m_model = &model;
    m_hold = new LayoutHold(std::move(clock), this);
    connect(m_hold, &LayoutHold::holdingChanged, this, &NearViewList::holdChanged);
    if (isVisible())
        m_hold->watchWindow(window()->windowHandle());
    for (auto signal : {&HomeViewModel::workflowsChanged, &HomeViewModel::foldersChanged,
                        &HomeViewModel::flowsEdited})
        connect(&model, signal, this, &NearViewList::scheduleRelayout);
    for (auto signal : {&HomeViewModel::failureCountsChanged, &HomeViewModel::runCountsChanged})
        connect(&model, signal, this, &NearViewList::scheduleRunRelayout);
    for (auto signal : {&LibraryLists::groupingModeChanged, &LibraryLists::searchTextChanged,
                        &LibraryLists::libraryFilterChanged, &LibraryLists::triggerFilterChanged,
                        &LibraryLists::categoryFiltersChanged, &LibraryLists::sortFieldChanged,
                        &LibraryLists::sortAscendingChanged})
        connect(&model.lists(), signal, this, &NearViewList::scheduleRelayout);
    connect(&model, &HomeViewModel::runningChanged, this, &NearViewList::scheduleRunRelayout);
    // A drag of a flow holds every list: the target under the dragged card
    // stays the one shown. Its end takes the press's release as well.
    connect(&model, &HomeViewModel::draggingWorkflowIDChanged, this, [this] {
        const bool dragging = m_model->draggingWorkflowID().has_value() && isVisible();
        if (!dragging)
            m_hold->setPressed(false);
        m_hold->setDragging(dragging);
    });
    // The list's own presses (rows drawn by the list itself).
    installEventFilter(this);
    connect(&model, &HomeViewModel::runningSectionChanged, this, &NearViewList::scheduleRunRelayout);
}

QRect NearViewList::nearArea(int margin) const
{
    const QRect whole(0, 0, std::max(width(), 1), std::max(height(), 1));
    return m_visible.value_or(whole).adjusted(0, -margin, 0, margin);
}
