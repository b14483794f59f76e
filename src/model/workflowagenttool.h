#pragma once

#include "model/anycodable.h"
#include "model/jsonwriter.h"
#include "model/payload.h"
#include "model/workflowsnapshot.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

class NodeTypeRegistry;

// How a saved flow is called like a tool (by an outside assistant, or by
// another flow with an argument map): the parameters its input node takes,
// their JSON schema, a unique tool name per flow, and the payload that a
// call's arguments start the flow with. Nothing here fails: missing or
// mistyped arguments fall back to the input node's sample input, then to "".
//
// The input node of a flow is its first entry node (trigger or emitter) that
// is not disabled, else its first entry node, else none.
namespace WorkflowAgentTool {

struct InputParam {
    QString key;         // "text", "data", "filePath" or "payload"
    QString type;        // "string" or "object"
    QString description;
    std::optional<QString> example;
    bool operator==(const InputParam&) const = default;
};

using Arguments = QMap<QString, JsonValue>;

// Zero or one parameter, chosen by the input node.
QList<InputParam> inputParams(const WorkflowSnapshot& flow, const NodeTypeRegistry& types);
QList<InputParam> inputParams(const WorkflowSnapshot& flow);

// {"type": "object", "properties": {key: {"type", "description"[, "examples"]}}};
// every parameter is optional.
JsonValue inputSchema(const WorkflowSnapshot& flow, const NodeTypeRegistry& types);
JsonValue inputSchema(const WorkflowSnapshot& flow);

// The base of a flow's tool name: lower-case ASCII letters and digits with
// single "_" between runs; "workflow" when nothing is left.
QString slug(const QString& flowName);
QString slug(const WorkflowSnapshot& flow);

// A distinct tool name per flow, in the order given: the slug, numbered
// ("backup_2") when the slug is reserved or taken. Every name handed out
// counts as taken, so a flow whose own slug is an earlier numbered name gets
// the next free number instead of a duplicate.
QHash<QUuid, QString> toolNames(const QList<WorkflowSnapshot>& flows, const QSet<QString>& reserved);

// The payload a call with `arguments` starts the flow with.
Payload payload(const Arguments& arguments, const WorkflowSnapshot& flow, const NodeTypeRegistry& types);
Payload payload(const Arguments& arguments, const WorkflowSnapshot& flow);

// The members of a JSON object as arguments (the first of repeated names
// wins); no arguments for anything else.
Arguments arguments(const JsonValue& object);

// One JSON-like value as a payload value: texts, booleans and numbers (an
// integer as a double) as their own case, lists as arrays, maps as json, a
// JSON null as null.
PayloadValue payloadValue(const JsonValue& value);
PayloadValue payloadValue(const AnyCodable& value);
inline PayloadValue payloadValue(const PayloadValue& value) { return value; }

} // namespace WorkflowAgentTool
