#pragma once

#include "model/jsondecodeerror.h"
#include "model/jsonwriter.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>
#include <variant>

// The two proposals a model's build reply carries between the reply parser
// and the graph applier. Nodes are named by refs the model chose ("n1", ...),
// never by node ids, and every configuration value travels as text: the
// applier types values by the node type's schema.
//
// Decoding reads the exact keys and converts nothing: a number where a text
// belongs is a type mismatch. The reply parser turns such values into text
// and supplies the defaults before it decodes. Encoding writes the keys in
// field order.

using DraftConfig = QMap<QString, QString>;

// A whole new flow.
struct FlowDraft {
    struct DraftNode {
        QString ref;
        QString typeID;
        DraftConfig config;

        bool operator==(const DraftNode&) const = default;
    };

    QString name;
    QString plan;
    QList<DraftNode> nodes;
    // Each meant as [sourceRef, outletID, targetRef, inletID]; any length
    // decodes, the applier refuses the others.
    QList<QStringList> connections;

    bool operator==(const FlowDraft&) const = default;

    // "name", "plan", "nodes" and "connections" are all required; a node needs
    // "ref", "typeID" and "config" (an object of texts).
    [[nodiscard]] static std::expected<FlowDraft, JsonDecodeError> fromJson(const JsonValue& json);
    JsonValue toJson() const;
};

// An ordered change set against the flow on the canvas.
struct FlowDraftDelta {
    struct AddNode {
        QString ref;
        QString typeID;
        DraftConfig config;
        bool operator==(const AddNode&) const = default;
    };
    struct ReplaceNode {
        QString ref;
        QString typeID;
        DraftConfig config;
        bool operator==(const ReplaceNode&) const = default;
    };
    struct RemoveNode {
        QString ref;
        bool operator==(const RemoveNode&) const = default;
    };
    struct SetConfig {
        QString ref;
        QString key;
        QString value;
        bool operator==(const SetConfig&) const = default;
    };
    struct Connect {
        QStringList connection;
        bool operator==(const Connect&) const = default;
    };
    struct Disconnect {
        QStringList connection;
        bool operator==(const Disconnect&) const = default;
    };
    using Op = std::variant<AddNode, ReplaceNode, RemoveNode, SetConfig, Connect, Disconnect>;

    QString plan;
    QList<Op> ops;

    bool operator==(const FlowDraftDelta&) const = default;

    // "plan" and "ops" are required. An op's "op" must be one of "add_node",
    // "replace_node", "remove_node", "set_config", "connect", "disconnect"
    // exactly; any other text fails with "Unknown op '<text>'". Only the keys
    // of the op's kind are read; a missing or null "config" is empty.
    [[nodiscard]] static std::expected<FlowDraftDelta, JsonDecodeError> fromJson(const JsonValue& json);
    JsonValue toJson() const;

    // The "op" text of an operation.
    static QString opName(const Op& op);
};
