#pragma once

#include "ai/promptimages.h"
#include "catalog/configfieldschema.h"
#include "catalog/nodetypedefinition.h"
#include "engine/nodeexecutionrecord.h"
#include "model/connection.h"
#include "model/workflownode.h"
#include "model/workflowsnapshot.h"
#include "ui/special-editors/testinputkind.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

class AIProviderManager;
class DocsServer;
class NodeTypeRegistry;
class Workflow;
class WorkflowViewModel;

// The node inspector's logic, apart from drawing: what the panel shows for
// the editor's state, the node header and banners, the sequence of a node's
// sections, its configuration layout and variables, port rows, past-run
// tables, the privacy row, the agent tools and the flow summary's lists.
// Plain functions of the observed models, main thread only, tested without
// pixels.

// --- dispatch ---

struct InspectorTarget {
    enum class Kind { Nested, Node, Note, Connection, Summary };
    Kind kind = Kind::Summary;
    WorkflowNodePtr node;                  // Node and Note
    std::optional<Connection> connection;  // Connection
    WorkflowViewModel* nested = nullptr;   // Nested: the called flow's model
    QUuid nestedSourceNodeID;              // Nested: the nested panel's identity

    // Two targets that the same content shows.
    bool sameContent(const InspectorTarget& other) const;
};

// What the panel shows, first case that applies: the inline edit of a called
// flow whose source node that flow holds; one selected node of the flow (a
// "note" as the note inspector); one selected connection the flow holds; else
// the flow summary.
InspectorTarget dispatchInspector(const WorkflowViewModel& model);

// --- header and banners ---

// The custom name when set (an empty one too), else the type's name, else the
// type id.
QString inspectorDisplayName(const WorkflowNode& node, const NodeTypeRegistry& types);

struct NodeHeaderModel {
    bool knownType = false;
    QColor tint;               // the category colour; grey for an unknown type
    QColor glyph;              // drawn on the tint
    QString icon;              // empty for an unknown type
    QString typeCaption;       // empty for an unknown type
    QString nameText;          // custom name, else the type's name, else empty
    double iconOpacity = 1.0;  // 0.45 while disabled
    bool enabled = true;       // the enable switch
    QString enableToolTip;
    // The type's help page; only for a catalogued type while the help server
    // has a port.
    std::optional<QUrl> helpURL;
};
NodeHeaderModel nodeHeader(const WorkflowNode& node, const NodeTypeRegistry& types, const DocsServer& docs);

struct StatusStrip {
    enum class Kind { Disabled, Destructive, Divider };
    Kind kind = Kind::Divider;
    QString message;
};
// The fixed texts of the banners, in the user's language.
QString disabledNodeMessage();
QString genericDestructiveMessage();
// Disabled wins; then the type's hint for the configuration, else the generic
// text for a type marked destructive; else the divider.
StatusStrip statusStrip(const WorkflowNode& node, const NodeTypeRegistry& types);

// --- sections ---

enum class NodeSection {
    MissingDependency,
    Configuration,
    ImagePrivacy,
    AgentTools,
    TestInput,
    Variables,
    Connections,
    ExecutionData,
    ReturnToAgent,
    HowToUse,
};

struct SectionEntry {
    NodeSection section;
    bool divider = true;
    bool operator==(const SectionEntry&) const = default;
};

// What decides which sections a node has.
struct SectionInputs {
    QString typeID;
    std::optional<NodeTypeDefinition> definition;
    bool dependencyMissing = false;
    bool hasImagePrivacyRow = false;
    bool hasVariables = false;
    bool hasExecutionRecord = false;
    bool mcpEnabled = false;
    bool allowAgentRuns = false;
};
QList<SectionEntry> nodeSectionSequence(const SectionInputs& inputs);

// The Configuration section's content for a type.
struct ConfigurationLayout {
    bool conditionEditor = false;
    QList<ConfigFieldSchema> ungrouped;  // not consumed, no group, schema order
    QList<QPair<QString, QList<ConfigFieldSchema>>> groups;  // by first appearance
    // Below the ungrouped block: 4 when groups follow, else 12.
    int ungroupedBottomPadding() const { return groups.isEmpty() ? 12 : 4; }
    bool operator==(const ConfigurationLayout&) const = default;
};
// Fields another field consumes are left out; a group whose fields are all
// hidden by their rule keeps its header (visibility is asked per field).
ConfigurationLayout configurationLayout(const NodeTypeDefinition& definition);
// Without a rule, shown; else the stored text under the rule's key (empty for
// an absent key or any other kind) compared exactly, negated when asked.
bool isFieldVisible(const ConfigFieldSchema& field, const AnyCodable::Map& config);

// The variables offered to the node: its upstream nodes' catalogue variables,
// then the nested and the top-level keys of the last run's input that no
// upstream node declares.
QList<PayloadVariable> fieldVariables(const WorkflowViewModel& model, const QUuid& nodeID);

// --- ports ---

struct PortRow {
    PortDefinition port;
    WorkflowNodePtr connected;  // null: "Not connected"
};
// The node at the other end of the first connection (in the flow's map order)
// on that port of the node, or null.
WorkflowNodePtr connectedNode(const QString& portID, PortDirection direction, const WorkflowNode& node,
                              const Workflow& flow);
// Inlets in declaration order, then outlets.
QList<PortRow> portRows(const NodeTypeDefinition& definition, const WorkflowNode& node, const Workflow& flow);
// "connected/total".
QString connectedCountText(const QList<PortRow>& rows);
QColor portColor(const PortDefinition& port);

// --- past-run data ---

struct PayloadTableModel {
    QString title;
    QList<QPair<QString, QString>> entries;
    bool operator==(const PayloadTableModel&) const = default;
};
struct ExecutionDataModel {
    std::optional<PayloadTableModel> input;
    std::optional<PayloadTableModel> output;  // only keys the node added
    bool noPayloadData = false;
};
// Values are masked as the run logs mask them: secret-named keys hidden
// whole, credentials after an authorization scheme shortened.
ExecutionDataModel executionData(const NodeExecutionRecord& record);
// The record of the node in the run the drawer shows, while a past run is
// viewed.
std::optional<NodeExecutionRecord> viewedRunRecord(const WorkflowViewModel& model, const QUuid& nodeID);

// --- agent result and image privacy ---

// The flow's result node after the node's switch goes to `on`.
std::optional<QUuid> resultNodeAfterSwitch(const std::optional<QUuid>& current, const QUuid& nodeID, bool on);
// For an "ai.prompt" node: none without an image.
std::optional<ImagePrivacyHint> imagePrivacyRow(const AnyCodable::Map& config, const AIProviderManager* providers);

// --- agent tools ---

struct AgentToolInfo {
    QString configKey;
    QString name;
    QString icon;
    QString description;
};
const QList<AgentToolInfo>& agentTools();
inline const QString kRunScriptToolKey = QStringLiteral("tool_run_script");
// On only when the key holds the boolean true, which is what the agent is
// offered.
bool isAgentToolOn(const AnyCodable::Map& config, const QString& configKey);
int enabledAgentToolCount(const AnyCodable::Map& config);
QString agentToolCountText(const AnyCodable::Map& config);

// --- flow summary ---

// The entry nodes' names (custom name, else the type's name), in node order,
// joined by ", ".
QString entryNodeNames(const Workflow& flow);
// The stored flows that call `flowID`, without the flow itself, by lower-cased
// name (library order among equals).
QList<WorkflowSnapshot> usedByFlows(const QList<WorkflowSnapshot>& library, const QUuid& flowID);
QString exposeExplanation(bool destructive);
