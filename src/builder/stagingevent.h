#pragma once

#include "model/anycodable.h"
#include "model/workflownode.h"

#include "builder/applyerror.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <type_traits>
#include <variant>

// One step of a successful application, in the order the canvas plays them.
// Ids are those of the flow the applier worked on.
struct StagingEvent {
    struct Narration {
        QString text;
        bool operator==(const Narration&) const = default;
    };
    struct NodeAdded {
        QString ref;
        QUuid nodeID;
        QString typeID;
        QPointF position;
        bool operator==(const NodeAdded&) const = default;
    };
    struct ConnectionAdded {
        QUuid connectionID;
        QUuid sourceNodeID;
        QString sourcePortID;
        QUuid targetNodeID;
        QString targetPortID;
        bool operator==(const ConnectionAdded&) const = default;
    };
    struct ConfigFilled {
        QUuid nodeID;
        QString key;
        AnyCodable value;
        bool operator==(const ConfigFilled&) const = default;
    };
    // A value problem that did not stop the application; a message holding
    // "NEEDS_INPUT" reports a value the user must supply.
    struct ConfigWarning {
        QUuid nodeID;
        QString key;
        QString message;
        bool operator==(const ConfigWarning&) const = default;
    };
    struct NodeRemoved {
        QUuid nodeID;
        bool operator==(const NodeRemoved&) const = default;
    };
    struct ConnectionRemoved {
        QUuid connectionID;
        bool operator==(const ConnectionRemoved&) const = default;
    };
    // Never produced by the appliers (a failure hands back errors instead);
    // consumers ignore it.
    struct BuildFailed {
        QStringList errors;
        bool operator==(const BuildFailed&) const = default;
    };
    struct BuildCompleted {
        bool operator==(const BuildCompleted&) const = default;
    };
    using Case = std::variant<Narration, NodeAdded, ConnectionAdded, ConfigFilled, ConfigWarning, NodeRemoved,
                              ConnectionRemoved, BuildFailed, BuildCompleted>;

    Case value;

    template <typename T>
        requires(!std::is_same_v<std::decay_t<T>, StagingEvent> && std::is_constructible_v<Case, T>)
    StagingEvent(T event) : value(std::move(event)) { }

    template <typename T>
    const T* as() const { return std::get_if<T>(&value); }

    bool operator==(const StagingEvent&) const = default;
};

// One configuration value an applier wrote (or refused), kept until the
// events are made.
struct ConfigEntry {
    QString ref;
    WorkflowNodePtr node;
    QString key;
    QString value;        // as the proposal gave it
    AnyCodable typedValue;
    bool applied = false; // the key is in the schema, so the value was written
    QList<ApplyError> warnings;
};
