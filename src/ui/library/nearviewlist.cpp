#include "ui/library/nearviewlist.h"

#include "ui/library/homeviewmodel.h"

#include <QChildEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

#include <algorithm>

NearViewList::~NearViewList()
{
    if (m_clock)
        m_clock->scheduler->cancel(m_reachTimer);
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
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
    emit aboutToLayOut();
    layOut();
    emit laidOut();
}

void NearViewList::scheduleRunRelayout()
{
    // Hidden in a shown window, what runs changed waits until the list shows
    // again. Only what runs change: a flow removed meanwhile is laid out at
    // once, so no widget of the list outlives the flow it shows.
    if (!isVisible() && window()->isVisible()) {
        m_relayoutWhenShown = true;
        return;
    }
    if (!m_holding) {
        scheduleRelayout();
        return;
    }
    m_relayoutHeld = true;
    refreshInPlace();
}

void NearViewList::setPointerOver(bool over)
{
    m_pointerOver = over;
    updateHold();
}

void NearViewList::pointerMoved()
{
    if (!m_clock || !isVisible())
        return;
    m_pointerMovedAt = m_clock->now();
    if (m_reaching)
        return;
    // One timer for a whole reach, not one per move: it looks again when it
    // fires.
    m_reaching = true;
    m_clock->scheduler->schedule(m_reachTimer, kReachSettle, [this] { checkReachSettled(); });
    updateHold();
}

void NearViewList::checkReachSettled()
{
    // Within a millisecond counts as rested: a timer may wake a hair early.
    const double left = m_pointerMovedAt + kReachSettle - m_clock->now();
    if (left > 0.001) {
        m_clock->scheduler->schedule(m_reachTimer, left, [this] { checkReachSettled(); });
        return;
    }
    stopReaching();
}

void NearViewList::stopReaching()
{
    if (!m_reaching)
        return;
    m_reaching = false;
    m_clock->scheduler->cancel(m_reachTimer);
    updateHold();
}

void NearViewList::updateHold()
{
    const bool holding = m_pointerOver || m_reaching || m_pressHeld || m_dragging;
    if (m_holding == holding)
        return;
    m_holding = holding;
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
    if (watched == m_watchedWindow) {
        if (event->type() == QEvent::MouseMove)
            pointerMoved();
        return false;
    }
    // A press on a card or row holds the layout until its release (or the
    // end of the drag it starts, which takes the release): the click acts on
    // what was under the pointer when it was pressed.
    // The left button only: a menu that a right press opens takes the release.
    const auto left = [event] { return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton; };
    if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) && left()) {
        m_pressHeld = true;
        updateHold();
    } else if (event->type() == QEvent::MouseButtonRelease && left()) {
        m_pressHeld = false;
        updateHold();
    }
    return QWidget::eventFilter(watched, event);
}

void NearViewList::enterEvent(QEnterEvent* event)
{
    setPointerOver(true);
    QWidget::enterEvent(event);
}

void NearViewList::leaveEvent(QEvent* event)
{
    // A press whose release went elsewhere (a window that took it) is over
    // once no button is down.
    if (QGuiApplication::mouseButtons() == Qt::NoButton)
        m_pressHeld = false;
    setPointerOver(false);
    QWidget::leaveEvent(event);
}

void NearViewList::showEvent(QShowEvent* event)
{
    // Every pointer move over the window reaches its window object first,
    // whichever widget (if any) is told of it.
    QWindow* shownIn = window()->windowHandle();
    if (shownIn != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = shownIn;
        if (shownIn)
            shownIn->installEventFilter(this);
    }
    // Laid out before the list is first painted again.
    if (m_relayoutWhenShown)
        relayoutNow();
    QWidget::showEvent(event);
}

void NearViewList::hideEvent(QHideEvent* event)
{
    // A click that opened a flow hides the list with the pointer still on
    // it: what waited lands while the list is away.
    m_pressHeld = false;
    m_dragging = false;
    stopReaching();
    setPointerOver(false);
    QWidget::hideEvent(event);
}

void NearViewList::relayoutOnChangesOf(HomeViewModel& model, UiClock clock)
{
    m_model = &model;
    m_clock = std::move(clock);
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
        m_dragging = m_model->draggingWorkflowID().has_value() && isVisible();
        if (!m_dragging)
            m_pressHeld = false;
        updateHold();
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
