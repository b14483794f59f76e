#pragma once

#include "builder/chatsession.h"
#include "builder/flowdraft.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class NodeTypeRegistry;
struct FlowTemplate;

// The texts the builder sends its model: the system prompt (header, node
// catalogue, reply format and rules, worked examples) and the user message
// of each turn (history, canvas, request), or a repair message after a reply
// that failed.
namespace BuilderPrompt {

// Five lines, each ended by a line feed.
QString headerText();

// One line per node type (test types left out), by category and then by
// name: "typeID | name | description | ports: ... | config: ... | vars: ...".
// The compact form, for small models, cuts descriptions to 60 characters
// and leaves placeholders out.
QString nodeCatalogPromptText(const NodeTypeRegistry& registry, bool compact);

// The reply shapes and the building rules: begins with two line feeds and
// ends with the line "# Examples".
QString formatAndRulesText();

// The worked examples: three built-in templates as example replies, then a
// fixed example, separated by blank lines. Built once per process (the
// shared registry must hold the built-in catalogue by then).
const QString& fewShotExamples();
std::optional<QString> fewShotExample(const FlowTemplate& flowTemplate);
// The draft as compact JSON with "action":"build", every object's keys
// sorted and every "/" escaped.
std::optional<QString> exampleJSON(const FlowDraft& draft);
// The example that always closes the list.
QString fixedExample();

// Header, catalogue, format and rules, examples.
QString systemPrompt(const NodeTypeRegistry& registry, bool compact);

// The user message: the history (only when there is some), the canvas text
// (or "(empty canvas)") and the request.
QString buildContext(const QList<ChatTurn>& turns, const QString& canvas, const QString& request);
// One line for an earlier assistant turn in the history.
QString turnSummary(const ChatTurn& turn);
QString repairPrompt(const QString& base, const QString& previousResponse, const QStringList& errors);

} // namespace BuilderPrompt
