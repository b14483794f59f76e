#include "ui/library/nearviewlist.h"

#include "ui/library/homeviewmodel.h"

#include <algorithm>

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
    ++m_layouts;
    layOut();
}

void NearViewList::relayoutOnChangesOf(HomeViewModel& model)
{
    for (auto signal : {&HomeViewModel::workflowsChanged, &HomeViewModel::foldersChanged,
                        &HomeViewModel::flowsEdited, &HomeViewModel::failureCountsChanged,
                        &HomeViewModel::runCountsChanged})
        connect(&model, signal, this, &NearViewList::scheduleRelayout);
    for (auto signal : {&LibraryLists::groupingModeChanged, &LibraryLists::searchTextChanged,
                        &LibraryLists::libraryFilterChanged, &LibraryLists::triggerFilterChanged,
                        &LibraryLists::categoryFiltersChanged, &LibraryLists::sortFieldChanged,
                        &LibraryLists::sortAscendingChanged})
        connect(&model.lists(), signal, this, &NearViewList::scheduleRelayout);
    connect(&model, &HomeViewModel::runningChanged, this, &NearViewList::scheduleRelayout);
    connect(&model, &HomeViewModel::runningSectionChanged, this, &NearViewList::scheduleRelayout);
}

QRect NearViewList::nearArea(int margin) const
{
    const QRect whole(0, 0, std::max(width(), 1), std::max(height(), 1));
    return m_visible.value_or(whole).adjusted(0, -margin, 0, margin);
}
