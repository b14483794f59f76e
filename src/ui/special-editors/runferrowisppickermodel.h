#pragma once

#include "model/anycodable.h"
#include "model/runferrowispspec.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <utility>

// What the sub-flow picker shows and does, without widgets: the other saved
// flows a sub-flow node may call (by name, never the flow it sits in), its
// calls (at most three) with their namespaces, its input mode and its failure
// policy, and the two configuration values to write back after an edit. A
// model is made from the node's configuration for each drawing or action and
// then dropped, so the configuration is the only place the picker's state
// lives.
class RunFerrowispPickerModel {
public:
    enum class OnError { stop, continue_ };

    struct Candidate {
        QUuid id;
        QString name;
        bool operator==(const Candidate&) const = default;
    };

    static constexpr int maximumFlows = RunFerrowispSpec::maximumInvocations;

    // `allFlows` in the store's order (most recently updated first).
    RunFerrowispPickerModel(const QUuid& currentFlowID, const QList<Candidate>& allFlows, const AnyCodable::Map& nodeConfig);

    // The other flows sorted by name for the user's locale, ignoring case;
    // names equal but for case keep the store's order.
    const QList<Candidate>& candidates() const { return m_candidates; }
    // The candidates no entry calls yet.
    QList<Candidate> availableCandidates() const;
    // The flow's current name; else the name it had when it was added; else
    // the first 8 digits of its id (a deleted flow keeps its card).
    QString displayName(const RunFerrowispSpec::Invocation& invocation) const;

    RunFerrowispSpec spec;
    OnError onError = OnError::stop;

    // False (and nothing changes) at the limit or for a flow that is not a
    // candidate.
    bool addFlow(const QUuid& id);
    void removeInvocation(int index);
    // `to` counts in the list before the move: index - 1 moves up one place,
    // index + 2 down one place, the count to the end.
    void moveInvocation(int from, int to);
    // Stores the trimmed text, then every namespace as a numbered slug.
    void setNamespace(const QString& text, int index);

    // ("runSpec", the spec's map), then ("onError", "stop" or "continue").
    QList<std::pair<QString, AnyCodable>> configUpdates() const;

private:
    QList<Candidate> m_candidates;
};
