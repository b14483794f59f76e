#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class Workflow;

// What the editor does about the flows a flow calls through its sub-flow
// nodes: lists the calls whose flow is gone, says so in one sentence, and
// keeps the names the nodes remember of their flows up to date. Main thread
// (it reads and changes live flow objects); no state.
class RunFerrowispValidation {
public:
    RunFerrowispValidation() = delete;

    struct MissingTarget {
        QUuid runNodeID;
        QUuid targetFlowID;
        QString label;
        bool operator==(const MissingTarget&) const = default;
    };

    // Each (node, flow) pair once, by node id text and then flow id text.
    static QList<MissingTarget> missingTargets(const Workflow& flow, const QSet<QUuid>& existingFlowIDs);
    // "This flow runs 2 missing flows (A, B).", or none when nothing is missing.
    static std::optional<QString> summary(const Workflow& flow, const QSet<QUuid>& existingFlowIDs);
    // Writes the current name into every call whose remembered name differs;
    // the ids of the nodes rewritten.
    static QSet<QUuid> refreshCachedNames(Workflow& flow, const QHash<QUuid, QString>& flowNames);
    // The trimmed cached name, or "flow " and the first 8 digits of the id.
    static QString targetLabel(const std::optional<QString>& cachedName, const QUuid& workflowID);
};
