#pragma once

#include "builder/stagingevent.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class NodeTypeRegistry;
class Workflow;

// How urgent a review item is; red ranks worst.
enum class AttentionState { Red = 0, Amber = 1, Green = 2 };

// Absent for a raw value outside 0...2.
std::optional<AttentionState> attentionStateFromRawValue(int raw);

// One line of the review after a build: what a node still needs from the
// user, a destructive action to check, a builder warning, or "Ready".
struct AttentionItem {
    QUuid id; // new on every rebuild
    QUuid nodeID;
    QString displayName;
    std::optional<QString> configKey;
    AttentionState state = AttentionState::Green;
    QString message;
    bool isBlocking = false; // the user still has to supply a value

    bool operator==(const AttentionItem&) const = default;
};

// Every node of the flow in canvas order, each with at least one item: the
// destructive review, then the values that need input (keys in code-point
// order), then the builder's warnings from `events`, or "Ready".
QList<AttentionItem> buildAttentionItems(const QList<StagingEvent>& events, const Workflow& workflow,
                                         const NodeTypeRegistry& registry);

bool hasBlockingItems(const QList<AttentionItem>& items);
