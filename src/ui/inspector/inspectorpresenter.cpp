#include "ui/inspector/inspectorpresenter.h"

#include "ai/aiprovidermanager.h"
#include "catalog/nodetyperegistry.h"
#include "engine/nodeexecutionrecord.h"
#include "model/docsserver.h"
#include "model/nodeconfig.h"
#include "model/secretmasking.h"
#include "model/workflow.h"
#include "ui/editor/workflowviewmodel.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("NodeInspector", text);
}

}  // namespace

QString disabledNodeMessage()
{
    return tr("This node is disabled. During a run, payloads pass through it unchanged.");
}

QString genericDestructiveMessage()
{
    return tr("This node performs a destructive action that cannot be undone automatically.");
}

// --- dispatch ---

bool InspectorTarget::sameContent(const InspectorTarget& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::Nested: return nested == other.nested && nestedSourceNodeID == other.nestedSourceNodeID;
    case Kind::Node:
    case Kind::Note: return node == other.node;
    case Kind::Connection: return connection->id == other.connection->id;
    case Kind::Summary: return true;
    }
    return false;
}

InspectorTarget dispatchInspector(const WorkflowViewModel& model)
{
    InspectorTarget target;
    const auto edit = model.sharedFlowEditTarget();
    if (edit && model.sharedFlowEditVM() && model.sharedFlowEditVM()->workflow().node(edit->sourceNodeID)) {
        target.kind = InspectorTarget::Kind::Nested;
        target.nested = model.sharedFlowEditVM();
        target.nestedSourceNodeID = edit->sourceNodeID;
        return target;
    }
    if (WorkflowNodePtr node = model.singleSelectedNode()) {
        target.kind = node->typeID() == QLatin1String("note") ? InspectorTarget::Kind::Note : InspectorTarget::Kind::Node;
        target.node = std::move(node);
        return target;
    }
    const QSet<QUuid>& connections = model.selection().connectionIDs();
    if (connections.size() == 1) {
        const auto& flowConnections = model.workflow().connections();
        const auto it = flowConnections.constFind(*connections.cbegin());
        if (it != flowConnections.constEnd()) {
            target.kind = InspectorTarget::Kind::Connection;
            target.connection = *it;
            return target;
        }
    }
    return target;
}

// --- header and banners ---

QString inspectorDisplayName(const WorkflowNode& node, const NodeTypeRegistry& types)
{
    if (const auto name = node.customName())
        return *name;
    if (const auto definition = types.definition(node.typeID()))
        return definition->name;
    return node.typeID();
}

NodeHeaderModel nodeHeader(const WorkflowNode& node, const NodeTypeRegistry& types, const DocsServer& docs)
{
    NodeHeaderModel header;
    const auto definition = types.definition(node.typeID());
    header.knownType = definition.has_value();
    header.tint = definition ? nodeCategoryColor(definition->category) : QColor(Qt::gray);
    header.glyph = definition ? nodeCategoryForegroundColor(definition->category) : QColor(Qt::white);
    if (definition) {
        header.icon = definition->icon;
        header.typeCaption = definition->name;
    }
    header.nameText = node.customName().value_or(definition ? definition->name : QString());
    header.iconOpacity = node.isDisabled() ? 0.45 : 1.0;
    header.enabled = !node.isDisabled();
    header.enableToolTip = node.isDisabled() ? tr("Enable this node") : tr("Disable this node");
    // No page exists for a type the catalogue does not hold, and no server
    // answers on port 0.
    if (definition && docs.port() != 0)
        header.helpURL = nodeDocsURL(node.typeID(), docs.baseURL());
    return header;
}

StatusStrip statusStrip(const WorkflowNode& node, const NodeTypeRegistry& types)
{
    if (node.isDisabled())
        return {StatusStrip::Kind::Disabled, disabledNodeMessage()};
    const auto definition = types.definition(node.typeID());
    if (!definition)
        return {};
    if (definition->destructiveHint) {
        if (const auto hint = definition->destructiveHint(node.config()))
            return {StatusStrip::Kind::Destructive, hint->copy};
    }
    if (definition->isDestructive)
        return {StatusStrip::Kind::Destructive, genericDestructiveMessage()};
    return {};
}

// --- sections ---

QList<SectionEntry> nodeSectionSequence(const SectionInputs& in)
{
    QList<SectionEntry> sections;
    const auto& definition = in.definition;
    if (definition && definition->systemDependency && in.dependencyMissing)
        sections.append({NodeSection::MissingDependency});
    if (definition && !definition->configSchema.isEmpty())
        sections.append({NodeSection::Configuration});
    if (in.typeID == QLatin1String("ai.prompt") && in.hasImagePrivacyRow)
        sections.append({NodeSection::ImagePrivacy});
    if (in.typeID == QLatin1String("ai.agent"))
        sections.append({NodeSection::AgentTools});
    if (testInputViewFor(in.typeID) != TestInputView::None)
        sections.append({NodeSection::TestInput});
    if (in.hasVariables)
        sections.append({NodeSection::Variables});
    if (definition && !definition->ports.isEmpty())
        sections.append({NodeSection::Connections});
    if (in.hasExecutionRecord)
        sections.append({NodeSection::ExecutionData});
    const bool trigger = definition && definition->category == NodeCategory::Trigger;
    if (in.mcpEnabled && in.allowAgentRuns && !trigger)
        sections.append({NodeSection::ReturnToAgent, false});
    if (in.typeID == QLatin1String("trigger.webhook"))
        sections.append({NodeSection::HowToUse, false});
    return sections;
}

ConfigurationLayout configurationLayout(const NodeTypeDefinition& definition)
{
    ConfigurationLayout layout;
    if (definition.category == NodeCategory::Condition) {
        layout.conditionEditor = true;
        return layout;
    }
    QSet<QString> consumed;
    for (const ConfigFieldSchema& field : definition.configSchema) {
        if (field.consumes)
            consumed.unite(QSet<QString>(field.consumes->cbegin(), field.consumes->cend()));
    }
    for (const ConfigFieldSchema& field : definition.configSchema) {
        if (consumed.contains(field.id))
            continue;
        if (!field.group) {
            layout.ungrouped.append(field);
            continue;
        }
        auto it = std::find_if(layout.groups.begin(), layout.groups.end(),
                               [&](const auto& group) { return group.first == *field.group; });
        if (it == layout.groups.end())
            layout.groups.append({*field.group, {field}});
        else
            it->second.append(field);
    }
    return layout;
}

bool isFieldVisible(const ConfigFieldSchema& field, const AnyCodable::Map& config)
{
    if (!field.visibleWhen)
        return true;
    const QString text = config.value(field.visibleWhen->key).stringValue().value_or(QString());
    return (text == field.visibleWhen->value) != field.visibleWhen->negate;
}

QList<PayloadVariable> fieldVariables(const WorkflowViewModel& model, const QUuid& nodeID)
{
    QList<PayloadVariable> result = model.workflow().availableVariables(nodeID);
    QSet<QString> keys;
    keys.reserve(result.size());
    for (const PayloadVariable& variable : std::as_const(result))
        keys.insert(variable.key);
    const auto addMissing = [&](const QList<Payload::VariableSuggestion>& rows) {
        for (const Payload::VariableSuggestion& row : rows) {
            if (keys.contains(row.path))
                continue;
            keys.insert(row.path);
            result.append({row.path, row.label});
        }
    };
    addMissing(model.history().lastRunNestedVariables(nodeID));
    addMissing(model.history().lastRunInputKeys(nodeID));
    return result;
}

// --- ports ---

WorkflowNodePtr connectedNode(const QString& portID, PortDirection direction, const WorkflowNode& node,
                              const Workflow& flow)
{
    for (const Connection& connection : flow.connections()) {
        if (direction == PortDirection::Inlet && connection.targetNodeID == node.id()
            && connection.targetPortID == portID)
            return flow.node(connection.sourceNodeID);
        if (direction == PortDirection::Outlet && connection.sourceNodeID == node.id()
            && connection.sourcePortID == portID)
            return flow.node(connection.targetNodeID);
    }
    return nullptr;
}

QList<PortRow> portRows(const NodeTypeDefinition& definition, const WorkflowNode& node, const Workflow& flow)
{
    QList<PortRow> rows;
    for (const PortDefinition& port : definition.inlets())
        rows.append({port, connectedNode(port.id, PortDirection::Inlet, node, flow)});
    for (const PortDefinition& port : definition.outlets())
        rows.append({port, connectedNode(port.id, PortDirection::Outlet, node, flow)});
    return rows;
}

QString connectedCountText(const QList<PortRow>& rows)
{
    const auto connected = std::count_if(rows.cbegin(), rows.cend(), [](const PortRow& row) { return row.connected != nullptr; });
    return QStringLiteral("%1/%2").arg(connected).arg(rows.size());
}

QColor portColor(const PortDefinition& port)
{
    return port.colorOverride.value_or(portDataTypeColor(port.dataType));
}

// --- past-run data ---

ExecutionDataModel executionData(const NodeExecutionRecord& record)
{
    ExecutionDataModel model;
    const auto& input = record.inputPayload;
    const auto& output = record.outputPayload;
    // The test is on the raw payload: an input of hidden keys only still
    // shows its (empty) table.
    if (input && !input->isEmpty())
        model.input = PayloadTableModel{QStringLiteral("Input"), input->displayEntries(maskedEntryText)};
    if (output && !output->isEmpty()) {
        QList<QPair<QString, QString>> added;
        for (const auto& entry : output->displayEntries(maskedEntryText)) {
            if (!input || !input->data.contains(entry.first))
                added.append(entry);
        }
        if (!added.isEmpty())
            model.output = PayloadTableModel{QStringLiteral("Output"), added};
    }
    model.noPayloadData = !input && !output;
    return model;
}

std::optional<NodeExecutionRecord> viewedRunRecord(const WorkflowViewModel& model, const QUuid& nodeID)
{
    if (!model.isViewingHistoricalRun())
        return std::nullopt;
    const auto run = model.history().selectedRun();
    if (!run)
        return std::nullopt;
    const auto it = run->nodeResults.constFind(nodeID);
    if (it == run->nodeResults.constEnd())
        return std::nullopt;
    return *it;
}

// --- agent result and image privacy ---

std::optional<QUuid> resultNodeAfterSwitch(const std::optional<QUuid>& current, const QUuid& nodeID, bool on)
{
    if (on)
        return nodeID;
    if (current == nodeID)
        return std::nullopt;
    return current;
}

std::optional<ImagePrivacyHint> imagePrivacyRow(const AnyCodable::Map& config, const AIProviderManager* providers)
{
    const QString imagePath = config.value(QStringLiteral("imagePath")).stringValue().value_or(QString());
    const bool hasImage = !imagePath.trimmed().isEmpty();
    std::optional<AIProviderConfig> provider;
    const QString providerText = config.value(QStringLiteral("provider")).stringValue().value_or(QString());
    const QUuid providerID = QUuid::fromString(providerText);
    if (providers) {
        if (!providerID.isNull()) {
            // An id that names no provider does not fall back to the default.
            for (const AIProviderConfig& candidate : providers->providers()) {
                if (candidate.id == providerID) {
                    provider = candidate;
                    break;
                }
            }
        } else {
            provider = providers->defaultProvider();
        }
    }
    return imagePrivacyHint(hasImage, provider);
}

// --- agent tools ---

const QList<AgentToolInfo>& agentTools()
{
    static const QList<AgentToolInfo> tools = {
        {QStringLiteral("tool_read_file"), QStringLiteral("Read File"), QStringLiteral("doc.text"),
         QStringLiteral("Read file contents")},
        {QStringLiteral("tool_list_directory"), QStringLiteral("List Directory"), QStringLiteral("folder"),
         QStringLiteral("Browse directories")},
        {QStringLiteral("tool_write_file"), QStringLiteral("Write File"), QStringLiteral("doc.badge.plus"),
         QStringLiteral("Create or modify files")},
        {QStringLiteral("tool_run_script"), QStringLiteral("Run Script"), QStringLiteral("terminal"),
         QStringLiteral("Execute shell commands")},
        {QStringLiteral("tool_apple_notes"), QStringLiteral("Apple Notes"), QStringLiteral("note.text"),
         QStringLiteral("Create, search, replace, or append notes")},
        {QStringLiteral("tool_apple_reminders"), QStringLiteral("Apple Reminders"), QStringLiteral("checklist.checked"),
         QStringLiteral("Create, list, and complete reminders")},
        {QStringLiteral("tool_web_search"), QStringLiteral("Web Search"), QStringLiteral("magnifyingglass"),
         QStringLiteral("Search the web for information")},
        {QStringLiteral("tool_web_fetch"), QStringLiteral("Web Fetch"), QStringLiteral("globe"),
         QStringLiteral("Fetch and read web pages")},
    };
    return tools;
}

bool isAgentToolOn(const AnyCodable::Map& config, const QString& configKey)
{
    return config.value(configKey).boolValue() == true;
}

int enabledAgentToolCount(const AnyCodable::Map& config)
{
    const auto& tools = agentTools();
    return int(std::count_if(tools.cbegin(), tools.cend(),
                             [&](const AgentToolInfo& tool) { return isAgentToolOn(config, tool.configKey); }));
}

QString agentToolCountText(const AnyCodable::Map& config)
{
    return QStringLiteral("%1/%2").arg(enabledAgentToolCount(config)).arg(agentTools().size());
}

// --- flow summary ---

QString entryNodeNames(const Workflow& flow)
{
    QStringList names;
    for (const WorkflowNodePtr& node : flow.entryNodes())
        names.append(inspectorDisplayName(*node, flow.types()));
    return names.join(QStringLiteral(", "));
}

QList<WorkflowSnapshot> usedByFlows(const QList<WorkflowSnapshot>& library, const QUuid& flowID)
{
    const QList<QUuid> callers = WorkflowSnapshot::callingFlowIDs(flowID, library);
    const QSet<QUuid> callerSet(callers.cbegin(), callers.cend());
    QList<WorkflowSnapshot> flows;
    QList<QList<uint>> sortKeys;
    for (const WorkflowSnapshot& flow : library) {
        if (flow.id != flowID && callerSet.contains(flow.id))
            flows.append(flow);
    }
    QList<qsizetype> order(flows.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    // Compared by code point (QString's < compares UTF-16 units, which puts
    // a name outside the basic plane before some inside it).
    for (const WorkflowSnapshot& flow : std::as_const(flows))
        sortKeys.append(flow.name.toLower().normalized(QString::NormalizationForm_C).toUcs4());
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return sortKeys[a] < sortKeys[b]; });
    QList<WorkflowSnapshot> sorted;
    sorted.reserve(flows.size());
    for (qsizetype index : std::as_const(order))
        sorted.append(flows[index]);
    return sorted;
}

QString exposeExplanation(bool destructive)
{
    return destructive ? tr("Lets Claude, Cursor, and other MCP clients list and run this flow as a tool. "
                            "This flow can delete files or run scripts — enable with care.")
                       : tr("Lets Claude, Cursor, and other MCP clients list and run this flow as a tool.");
}
