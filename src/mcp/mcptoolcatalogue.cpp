#include "mcp/mcptoolcatalogue.h"

namespace {

JsonValue property(const char* type, const QString& description)
{
    return JsonValue::Object{{QStringLiteral("type"), type}, {QStringLiteral("description"), description}};
}

}  // namespace

QString builtInToolName(MCPBuiltInTool tool)
{
    switch (tool) {
    case MCPBuiltInTool::listWorkflows:
        return QStringLiteral("list_workflows");
    case MCPBuiltInTool::describeWorkflow:
        return QStringLiteral("describe_workflow");
    case MCPBuiltInTool::runWorkflow:
        return QStringLiteral("run_workflow");
    case MCPBuiltInTool::getRun:
        return QStringLiteral("get_run");
    case MCPBuiltInTool::listRuns:
        return QStringLiteral("list_runs");
    }
    return {};
}

JsonValue objectSchema(const JsonValue::Object& properties, const QStringList& required)
{
    JsonValue::Object schema{{QStringLiteral("type"), "object"}, {QStringLiteral("properties"), JsonValue(properties)}};
    if (!required.isEmpty()) {
        JsonValue::Array names;
        for (const QString& name : required)
            names.push_back(name);
        schema.emplace_back(QStringLiteral("required"), JsonValue(std::move(names)));
    }
    return JsonValue(std::move(schema));
}

MCPToolDescriptor descriptor(MCPBuiltInTool tool)
{
    const QString name = builtInToolName(tool);
    switch (tool) {
    case MCPBuiltInTool::listWorkflows:
        return {name,
                QStringLiteral("List the user's Ferrowisps workflows with id, name, enabled state, trigger types, "
                               "last-run status, and whether the workflow may be run by an AI agent."),
                objectSchema({}, {})};
    case MCPBuiltInTool::describeWorkflow:
        return {name,
                QStringLiteral("Describe one workflow: its nodes in execution order, the trigger payload shape (static "
                               "and resolved variable keys), and its output variables. Secrets are redacted."),
                objectSchema({{QStringLiteral("workflow_id"),
                               property("string", QStringLiteral("The id of the workflow to describe."))}},
                             {QStringLiteral("workflow_id")})};
    case MCPBuiltInTool::runWorkflow:
        return {name,
                QStringLiteral("Run an enabled workflow by id with optional inputs. Each workflow is ALSO exposed as "
                               "its own named tool with typed inputs \u2014 prefer that when present. Supply inputs via "
                               "`payload`; call describe_workflow first for the exact keys (its `runPayload`) \u2014 "
                               "e.g. a text-input flow expects {\"text\": ...}. Omit `payload` to run on saved "
                               "defaults. Waits up to 60 seconds; returns the run id, per-node status, and final "
                               "output. Long runs return a running status with the run id to poll."),
                objectSchema({{QStringLiteral("workflow_id"),
                               property("string", QStringLiteral("The id of the workflow to run."))},
                              {QStringLiteral("payload"),
                               property("object",
                                        QStringLiteral("Inputs for the workflow's trigger, as key/value pairs. Call "
                                                       "describe_workflow for the exact keys; a text-input trigger "
                                                       "expects {\"text\": ...}. Omit to run on saved defaults."))}},
                             {QStringLiteral("workflow_id")})};
    case MCPBuiltInTool::getRun:
        return {name,
                QStringLiteral("Fetch the full record of a single run by id: per-node status, timings, errors, and "
                               "rehydrated output (capped)."),
                objectSchema({{QStringLiteral("run_id"), property("string", QStringLiteral("The id of the run to fetch."))}},
                             {QStringLiteral("run_id")})};
    case MCPBuiltInTool::listRuns:
        return {name, QStringLiteral("List a workflow's run history, most recent first, with pagination."),
                objectSchema({{QStringLiteral("workflow_id"),
                               property("string", QStringLiteral("The id of the workflow whose runs to list."))},
                              {QStringLiteral("limit"),
                               property("integer", QStringLiteral("Maximum number of runs to return (default 20)."))},
                              {QStringLiteral("offset"),
                               property("integer",
                                        QStringLiteral("Number of runs to skip for pagination (default 0)."))}},
                             {QStringLiteral("workflow_id")})};
    }
    return {};
}

QList<MCPToolDescriptor> builtInToolDescriptors()
{
    QList<MCPToolDescriptor> list;
    for (MCPBuiltInTool tool : {MCPBuiltInTool::listWorkflows, MCPBuiltInTool::describeWorkflow,
                                MCPBuiltInTool::runWorkflow, MCPBuiltInTool::getRun, MCPBuiltInTool::listRuns})
        list << descriptor(tool);
    return list;
}

const QSet<QString>& builtInToolNames()
{
    static const QSet<QString> names{QStringLiteral("list_workflows"), QStringLiteral("describe_workflow"),
                                     QStringLiteral("run_workflow"), QStringLiteral("get_run"),
                                     QStringLiteral("list_runs")};
    return names;
}

const QSet<QString>& readToolNames()
{
    static const QSet<QString> names{QStringLiteral("list_workflows"), QStringLiteral("describe_workflow"),
                                     QStringLiteral("list_runs"), QStringLiteral("get_run")};
    return names;
}
