#pragma once

#include <QList>
#include <QUuid>

// The chain of flows that led to a run, outermost first, the run's own flow
// last. Sub-flow calls use it to refuse cycles and too deep nesting.
struct SubflowCallStack {
    // A chain holds at most this many flows: the top-level flow and three
    // nested levels of children.
    static constexpr int depthLimit = 4;

    QList<QUuid> entries;

    bool contains(const QUuid& workflowID) const { return entries.contains(workflowID); }
    int depth() const { return int(entries.size()); }

    SubflowCallStack appending(const QUuid& workflowID) const
    {
        SubflowCallStack next = *this;
        next.entries.append(workflowID);
        return next;
    }

    bool operator==(const SubflowCallStack&) const = default;
};
