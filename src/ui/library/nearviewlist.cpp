#include "ui/library/nearviewlist.h"

#include "ui/library/homeviewmodel.h"

#include <algorithm>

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
    // Whatever was held is in this layout.
    m_relayoutHeld = false;
    ++m_layouts;
    emit aboutToLayOut();
    layOut();
    emit laidOut();
}

void NearViewList::scheduleRunRelayout()
{
    if (!m_pointerOver) {
        scheduleRelayout();
        return;
    }
    m_relayoutHeld = true;
    refreshInPlace();
}

void NearViewList::setPointerOver(bool over)
{
    if (m_pointerOver == over)
        return;
    m_pointerOver = over;
    if (m_model)
        m_model->setListHovered(this, over);
    if (!over && m_relayoutHeld)
        scheduleRelayout();
}

void NearViewList::enterEvent(QEnterEvent* event)
{
    setPointerOver(true);
    QWidget::enterEvent(event);
}

void NearViewList::leaveEvent(QEvent* event)
{
    setPointerOver(false);
    QWidget::leaveEvent(event);
}

void NearViewList::hideEvent(QHideEvent* event)
{
    // A click that opened a flow hides the list with the pointer still on
    // it: what waited lands while the list is away.
    setPointerOver(false);
    QWidget::hideEvent(event);
}

void NearViewList::relayoutOnChangesOf(HomeViewModel& model)
{
    m_model = &model;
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
    connect(&model, &HomeViewModel::runningSectionChanged, this, &NearViewList::scheduleRunRelayout);
}

QRect NearViewList::nearArea(int margin) const
{
    const QRect whole(0, 0, std::max(width(), 1), std::max(height(), 1));
    return m_visible.value_or(whole).adjusted(0, -margin, 0, margin);
}
