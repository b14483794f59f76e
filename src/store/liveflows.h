#pragma once

#include <QHash>
#include <QUuid>

#include <memory>

class Workflow;

// The live flow objects of the process, one per flow id: the library, every
// editor and the sub-flow preview cache take a flow from here when one lives
// already, and hand the one they make to it, so an edit made in any of them
// is what every other shows and what every save writes. Nobody may make a
// second object for an id while one lives: it would show and save an older
// copy of the flow.
//
// Holds no flow: only who holds one keeps it alive (the library's list, a
// preview's hold). The composition root owns the one instance and hands it
// to the library and the cache by reference. Main thread only.
class LiveFlows {
public:
    // The live object for the id, or null when nobody holds one.
    std::shared_ptr<Workflow> find(const QUuid& id) const;
    // The live object for the flow's id: the one already living, or `flow`,
    // which is registered then. Null for a null flow.
    std::shared_ptr<Workflow> adopt(std::shared_ptr<Workflow> flow);

private:
    mutable QHash<QUuid, std::weak_ptr<Workflow>> m_flows;
    qsizetype m_sweepAt = 64;
};
