#include "builder/builderprompt.h"

#include "builder/canvastext.h"
#include "catalog/nodetyperegistry.h"
#include "catalog/templates/flowtemplate.h"
#include "model/blanktrim.h"
#include "model/codepointorder.h"
#include "model/graphemes.h"
#include "model/jsonwriter.h"
#include "model/workflow.h"

#include <algorithm>

namespace {

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('|'), QLatin1Char('/'));
    return text;
}

QString cutDescription(const QString& text)
{
    constexpr int limit = 60;
    const qsizetype end = graphemePrefixEnd(text, limit);
    if (end == text.size())
        return text;
    return trimmedBlanks(text.left(end)) + QStringLiteral("\u2026");
}

QString portText(const NodeTypeDefinition& definition, const PortDefinition& port)
{
    QString text = port.id + QLatin1Char('(') + port.label + QStringLiteral("):")
                   + portDataTypeRawValue(port.dataType) + QLatin1Char(':') + portDirectionRawValue(port.direction);
    if (definition.passthroughOutletID && *definition.passthroughOutletID == port.id)
        text += QStringLiteral(":passthrough");
    return text;
}

QString fieldText(const ConfigFieldSchema& field, bool compact)
{
    QString text = field.id + QLatin1Char(':') + configFieldTypeRawValue(field.fieldType);
    if (!compact && field.placeholder && !field.placeholder->isEmpty())
        text += QLatin1Char('[') + oneLine(*field.placeholder) + QLatin1Char(']');
    if (field.options && !field.options->isEmpty()) {
        QStringList ids;
        for (const DropdownOption& option : *field.options)
            ids.append(option.id);
        text += QLatin1Char('(') + ids.join(QLatin1Char('|')) + QLatin1Char(')');
    }
    return text;
}

QString catalogLine(const NodeTypeDefinition& definition, bool compact)
{
    QString description = oneLine(definition.description);
    if (compact)
        description = cutDescription(description);
    QStringList ports;
    for (const PortDefinition& port : definition.ports)
        ports.append(portText(definition, port));
    QStringList fields;
    for (const ConfigFieldSchema& field : definition.configSchema) {
        if (field.fieldType != ConfigFieldType::RenameOperations
            && field.fieldType != ConfigFieldType::RunFerrowispPicker)
            fields.append(fieldText(field, compact));
    }
    QStringList variables;
    for (const PayloadVariable& variable : definition.outputVariables)
        variables.append(variable.key);
    const auto piece = [](const QString& label, const QStringList& parts, QChar separator) {
        return label + (parts.isEmpty() ? QStringLiteral("-") : parts.join(separator));
    };
    return QStringList{definition.id,
                       definition.name,
                       description,
                       piece(QStringLiteral("ports: "), ports, QLatin1Char(',')),
                       piece(QStringLiteral("config: "), fields, QLatin1Char(',')),
                       piece(QStringLiteral("vars: "), variables, QLatin1Char(','))}
        .join(QStringLiteral(" | "));
}

const char* const kShapeBlocks[][2] = {
    {"To ANSWER an informational/explanatory question that does NOT change the workflow (e.g. \"explain the Run "
     "Script node\", \"what does this flow do\", \"why did the last run fail\"):",
     R"({"action":"reply","message":"<a short, conversational answer>"})"},
    {"To ask a clarifying question you NEED answered before you can build or change something (no canvas change):",
     R"({"action":"ask","message":"<one specific question>","quickReplies":["<short answer 1>","<short answer 2>"]})"},
    {"To build a NEW workflow on an empty canvas:",
     R"({"action":"build","name":"<workflow name>","plan":"<numbered plan, one short line per step, steps separated by \n>","nodes":[{"ref":"n1","typeID":"<typeID from the catalog>","config":{"<key>":"<value>"}}],"connections":[["n1","<outletID>","n2","<inletID>"]]})"},
    {"To refine the workflow ALREADY on the canvas, emit delta ops against it (any subset, applied in order):",
     R"({"action":"build","plan":"<numbered plan, one short line per step, steps separated by \n>","ops":[{"op":"add_node","ref":"n4","typeID":"<typeID>","config":{"<key>":"<value>"}},{"op":"set_config","ref":"n2","key":"<key>","value":"<value>"},{"op":"connect","connection":["n2","<outletID>","n4","<inletID>"]},{"op":"disconnect","connection":["n1","<outletID>","n3","<inletID>"]},{"op":"remove_node","ref":"n3"},{"op":"replace_node","ref":"n2","typeID":"<typeID>","config":{"<key>":"<value>"}}]})"},
};

// Rule 8 and rule 9 go on over indented lines.
const char* const kRules = R"RULES(# Rules
0. CHOOSE THE RIGHT ACTION. A question or a request for an explanation is answered with "reply" and nothing else: no "did you want me to modify it?", no offer to change the flow, no quick replies. Use "ask" only when the user must choose something before you can build or change the flow, and "build" only when creating or editing a flow.
1. Every workflow begins with exactly one trigger node (a "trigger.*" typeID) as its entry point. Emitters (e.g. "emitter.resource_monitor"), conditions, actions and AI nodes never start a flow; they sit downstream of a trigger. Periodic or monitoring work ("monitor", "stream", "every N minutes", "on a schedule") uses "trigger.schedule" as the entry. A build with no trigger is invalid and will be rejected.
2. When a required configuration choice is ambiguous (which folder, which app, what schedule), use one "ask" turn rather than a guess, with exactly one question and 2-3 quick replies. Quick replies are button labels of 2-5 words (e.g. "Poll the Gmail API", "Use a webhook"), never sentences; any explanation or trade-off belongs in the question message. Never re-ask what "# Conversation History" shows as asked and answered (even with a 2-word reply): treat the answer as decided and build. Each quick reply commits to a concrete approach (e.g. "Webhook (Twilio)"), never a vague deferral like "Check a specific app". Ask a second question only for a genuinely new ambiguity; otherwise build with "{{NEEDS_INPUT:...}}" for whatever is still unknown.
3. Values only the user can know (file paths, URLs, credentials, prompt wording) are written as the sentinel "{{NEEDS_INPUT:reason}}" instead of invented values.
4. Use only typeIDs, port IDs, config keys and option values from the catalog. Config values refer to upstream output variables as "{{variableName}}".
5. Every connection is a 4-element array [sourceRef, outletID, targetRef, inletID]. Node refs are "n1", "n2", ... and match the nodes list. Refs never appear in human-readable text (a note's "text", the "plan", an "ask" message, quick replies): name nodes by their name or type instead, e.g. "the Run Script node", "the AI node", "the API Request node", "the Webhook trigger".
6. When "# Current Canvas" is not empty, the delta-ops shape is mandatory and the existing workflow is never re-emitted, so the user's manual edits survive. Refs n1…nN are the lines of "# Current Canvas"; new nodes take the next unused refs.
7. Every node is wired into the flow. Remove the nodes of an abandoned approach: unconnected nodes are dead weight and will be deleted.
8. Dot notation inside any "{{...}}" value reaches into structured output: the JSON that AI and Agent nodes return, and the lists of Apple Notes and Reminders results and API Request responses, are real objects and arrays, not flat text. A dot selects an object field and a numeric segment indexes a list from 0:
   - an AI result {"count": 7} is used as {{result.count}}, not {{result}}
   - an API JSON body {"user":{"name":"Ada"}} gives {{response.user.name}}
   - the first Apple Notes search result is {{results.0.snippet}}
   - a nested list item is {{items.2.title}}
   Plain "{{result}}" drops the whole value in as JSON text; use it only when the entire object is wanted. Prefer the specific field that a downstream node needs (a Math or Condition node needs a number like {{result.count}}, not an object).
9. Notes: "note" nodes with config key "text" explain the work. A note has no ports and is never connected. A general note has no anchor; an anchored note adds "anchorRef":"<that node's ref>" to its config and is shown close to that node with no wire. "anchorRef" is the one config key allowed outside the catalog. Required, or the build is incomplete: a note anchored to every "action.script" (Run Script) node that explains in plain language what the script does and why, and a general note on every flow with more than 2 nodes or any "{{NEEDS_INPUT:...}}" value that summarises the flow and spells out what the user must fill in and where to get each value. Favour notes generously for any non-obvious step. Style: a note's "text" renders inline Markdown (bold for the key action, italics for emphasis, code for paths, commands and values, links for docs) and stays concise, because the canvas shows a capped preview (long notes clip with a "more" fade; the full text opens in the Inspector), so the essential line comes first. Two example notes:
   Example anchored: {"ref":"n9","typeID":"note","config":{"text":"**Transcodes** the dropped video to 720p with `ffmpeg`.","anchorRef":"n4"}}
   Example general:  {"ref":"n10","typeID":"note","config":{"text":"**Before enabling:** add your Twilio **Account SID** + **Auth Token** on the API Request node, and a 16+ char secret on the Webhook trigger."}}
)RULES";

const char* const kFixedExampleJSON =
    R"JSON({"action":"build","name":"Process webhook payload","plan":"1. Receive the webhook\n2. Run a shell script on the payload","nodes":[{"ref":"n1","typeID":"trigger.webhook","config":{"path":"/process","requireAuth":"true","secret":"{{NEEDS_INPUT: a 16+ char webhook secret}}"}},{"ref":"n2","typeID":"action.script","config":{"shell":"/bin/bash","script":"echo \"$PAYLOAD_body\" | wc -c"}},{"ref":"n3","typeID":"note","config":{"text":"Counts the bytes of the incoming webhook body with `wc -c`. **Edit the script** to do real work.","anchorRef":"n2"}},{"ref":"n4","typeID":"note","config":{"text":"**Before enabling:** set a 16+ character secret on the Webhook trigger (required for LAN). The public URL appears on the trigger once armed."}}],"connections":[["n1","outlet_output","n2","inlet_input"]]})JSON";

} // namespace

QString BuilderPrompt::headerText()
{
    return QStringLiteral(
        "You are the Ferrowisps workflow builder. Ferrowisps is a Linux desktop automation app where workflows are "
        "graphs of nodes: triggers fire events, and payloads flow through conditions, actions, and AI nodes along "
        "typed connections. You translate the user's request into a workflow draft, or ask one clarifying question "
        "when the request is ambiguous.\n"
        "\n"
        "# Available Nodes\n"
        "One node type per line: typeID | name | description | ports id(Label):type:direction | config "
        "id:fieldType[placeholder](options) | output variables.\n"
        "A port tagged `:passthrough` re-emits the upstream payload onward, so you can keep chaining nodes after it "
        "\u2014 it is not a dead end.\n");
}

QString BuilderPrompt::nodeCatalogPromptText(const NodeTypeRegistry& registry, bool compact)
{
    struct Entry {
        int rank;
        QString name;
        NodeTypeDefinition definition;
    };
    QList<Entry> entries;
    for (const NodeTypeDefinition& definition : registry.allDefinitions()) {
        if (!definition.id.startsWith(QStringLiteral("test.")))
            entries.append(Entry{int(definition.category), definition.name.normalized(QString::NormalizationForm_C),
                                 definition});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return lessByCodePoints(a.name, b.name);
    });
    QStringList lines;
    lines.reserve(entries.size());
    for (const Entry& entry : entries)
        lines.append(catalogLine(entry.definition, compact));
    return lines.join(QLatin1Char('\n'));
}

QString BuilderPrompt::formatAndRulesText()
{
    QString text = QStringLiteral("\n\n# Output Format\n"
                                  "Respond with exactly ONE JSON object, in a fenced ```json block, using one of "
                                  "these shapes and no others:\n\n");
    for (const auto& block : kShapeBlocks) {
        text += QString::fromUtf8(block[0]) + QStringLiteral("\n```json\n") + QString::fromUtf8(block[1])
                + QStringLiteral("\n```\n\n");
    }
    text += QString::fromUtf8(kRules);
    text += QStringLiteral("\n# Examples\n");
    return text;
}

std::optional<QString> BuilderPrompt::exampleJSON(const FlowDraft& draft)
{
    JsonValue object = draft.toJson();
    object.insert(QStringLiteral("action"), JsonValue(QStringLiteral("build")));
    const auto text = writeJson(object, {.layout = JsonLayout::Compact, .sortKeys = true, .escapeSlashes = true});
    if (!text)
        return std::nullopt;
    return QString::fromUtf8(*text);
}

std::optional<QString> BuilderPrompt::fewShotExample(const FlowTemplate& flowTemplate)
{
    if (!flowTemplate.builder)
        return std::nullopt;
    QStringList steps;
    for (qsizetype i = 0; i < flowTemplate.nodeDescriptions.size(); ++i)
        steps.append(QStringLiteral("%1. ").arg(i + 1) + flowTemplate.nodeDescriptions[i]);
    const std::unique_ptr<Workflow> flow = flowTemplate.builder();
    if (!flow)
        return std::nullopt;
    const auto json = exampleJSON(flowDraftFrom(*flow, steps.join(QLatin1Char('\n'))));
    if (!json)
        return std::nullopt;
    return QStringLiteral("Request: ") + flowTemplate.description + QStringLiteral("\nResponse:\n```json\n") + *json
           + QStringLiteral("\n```");
}

QString BuilderPrompt::fixedExample()
{
    return QStringLiteral("Request: When my webhook fires, run a shell script to process the payload\n"
                          "Response:\n```json\n")
           + QString::fromUtf8(kFixedExampleJSON) + QStringLiteral("\n```");
}

const QString& BuilderPrompt::fewShotExamples()
{
    static const QString examples = [] {
        QStringList parts;
        for (const char* id : {"file-backup-notifier", "download-organizer", "smart-classifier"}) {
            for (const FlowTemplate& flowTemplate : FlowTemplate::builtIn()) {
                if (flowTemplate.id == QLatin1String(id)) {
                    if (const auto example = fewShotExample(flowTemplate))
                        parts.append(*example);
                    break;
                }
            }
        }
        parts.append(fixedExample());
        return parts.join(QStringLiteral("\n\n"));
    }();
    return examples;
}

QString BuilderPrompt::systemPrompt(const NodeTypeRegistry& registry, bool compact)
{
    return headerText() + nodeCatalogPromptText(registry, compact) + formatAndRulesText() + fewShotExamples();
}

QString BuilderPrompt::turnSummary(const ChatTurn& turn)
{
    if (!turn.result)
        return turn.text;
    return std::visit(
        [&](const auto& result) -> QString {
            using T = std::decay_t<decltype(result)>;
            if constexpr (std::is_same_v<T, TurnResult::Ask>)
                return QStringLiteral("Asked: ") + result.message;
            else if constexpr (std::is_same_v<T, TurnResult::Reply>)
                return QStringLiteral("Replied: ") + result.message;
            else if constexpr (std::is_same_v<T, TurnResult::Build>)
                return QStringLiteral("Built workflow '") + result.draft.name + QStringLiteral("'. Plan: ")
                       + result.draft.plan;
            else if constexpr (std::is_same_v<T, TurnResult::BuildDelta>)
                return QStringLiteral("Refined the workflow with %1 delta op(s). Plan: ").arg(result.delta.ops.size())
                       + result.delta.plan;
            else
                return QStringLiteral("Build failed. Plan was: ")
                       + (result.plan.isEmpty() ? result.errors.join(QStringLiteral("; ")) : result.plan);
        },
        turn.result->value);
}

QString BuilderPrompt::buildContext(const QList<ChatTurn>& turns, const QString& canvas, const QString& request)
{
    QStringList sections;
    if (!turns.isEmpty()) {
        QStringList lines;
        for (const ChatTurn& turn : turns) {
            lines.append(turn.role == TurnRole::User ? QStringLiteral("[user] ") + turn.text
                                                     : QStringLiteral("[assistant] ") + turnSummary(turn));
        }
        sections.append(QStringLiteral("# Conversation History\n") + lines.join(QLatin1Char('\n')));
    }
    sections.append(QStringLiteral("# Current Canvas\n") + (canvas.isEmpty() ? QStringLiteral("(empty canvas)") : canvas));
    sections.append(QStringLiteral("# Request\n") + request);
    return sections.join(QStringLiteral("\n\n"));
}

QString BuilderPrompt::repairPrompt(const QString& base, const QString& previousResponse, const QStringList& errors)
{
    return base + QStringLiteral("\n\n# Previous Attempt\n") + previousResponse + QStringLiteral("\n\nERRORS:\n")
           + errors.join(QLatin1Char('\n'))
           + QStringLiteral("\n\nFix every error above and respond with the corrected build JSON.");
}
