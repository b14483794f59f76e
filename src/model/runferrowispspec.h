#pragma once

#include "model/anycodable.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// What a sub-flow node runs: up to three saved flows ("invocations") and what
// they receive. Kept in the node's configuration under "runSpec" as a map, read
// leniently: whatever is malformed takes its default, never an error.
struct RunFerrowispSpec {
    enum class InputMode { passUpstream, empty, contract };

    struct Invocation {
        QUuid id;                               // this entry, not the flow
        QUuid workflowID;                       // the flow to run
        QString namespace_;                     // the key prefix of this call's results
        std::optional<QString> cachedName;      // the flow's name as last seen
        QMap<QUuid, QPointF> previewLayout;     // canvas preview positions of the flow's nodes
        std::optional<QDateTime> previewUpdatedAt;
        bool previewCollapsed = false;

        bool operator==(const Invocation&) const = default;
    };

    static constexpr int maximumInvocations = 3;

    QList<Invocation> invocations;
    InputMode inputMode = InputMode::passUpstream;

    bool operator==(const RunFerrowispSpec&) const = default;

    // The spec under "runSpec" of a node configuration; no invocations when the
    // entry is missing or not a map. `validNodeIDs`, when given, keeps only the
    // preview positions of those nodes.
    static RunFerrowispSpec fromNodeConfig(const AnyCodable::Map& nodeConfig,
                                           const std::optional<QSet<QUuid>>& validNodeIDs = std::nullopt);
    // The spec from its stored map: elements without a valid "workflowID" are
    // dropped, at most the first three remain, and namespaces are assigned.
    static RunFerrowispSpec fromConfigValue(const AnyCodable::Map& configValue,
                                            const std::optional<QSet<QUuid>>& validNodeIDs = std::nullopt);

    // The map stored under "runSpec": every key, invocations in order;
    // "cachedName" and "previewUpdatedAt" only when present.
    AnyCodable::Map configValue() const;

    // Gives every invocation a namespace of its own: its namespace, else its
    // cached name, else "flow", as a slug, numbered ("report_2") on a clash and
    // never one of the reserved names "ranflows", "errors" and "warning".
    void assignNamespaces();

    // Lower-case ASCII letters and digits of the text, each run of anything
    // else turned into one "_" between them; "flow" when nothing is left.
    static QString namespaceSlug(const QString& text);
};

QString inputModeRawValue(RunFerrowispSpec::InputMode mode);
// Exact, case-sensitive raw values only.
std::optional<RunFerrowispSpec::InputMode> inputModeFromRawValue(const QString& raw);
