#include "ui/canvas/canvascommands.h"

#include "catalog/nodetyperegistry.h"
#include "model/workflow.h"
#include "ui/editor/workflowviewmodel.h"

#include <cmath>

namespace {

// Everything a node needs but its identity, placed relative to the centre
// of the copied group.
struct NodeClipboardItem {
    QString typeID;
    AnyCodable::Map config;
    std::optional<QString> customName;
    bool isDisabled = false;
    QPointF relativePosition;
};

struct NodeClipboard {
    QList<NodeClipboardItem> items;
    int pasteCount = 0;
};

NodeClipboard& nodeClipboard()
{
    static NodeClipboard clipboard;
    return clipboard;
}

// Configuration values are values: a copy of the map shares nothing the
// source could change later (copy-on-write detaches on the first edit).
AnyCodable::Map deepCopyConfig(const AnyCodable::Map& config)
{
    return AnyCodable::Map(config);
}

}  // namespace

CanvasCommands::CanvasCommands(WorkflowViewModel& model, const NodeTypeRegistry& types) : m_model(model), m_types(types)
{
}

double CanvasCommands::snapToGrid(double value)
{
    return std::round(value / kGridPitch) * kGridPitch;
}

QPointF CanvasCommands::snapToGrid(const QPointF& point)
{
    return {snapToGrid(point.x()), snapToGrid(point.y())};
}

void CanvasCommands::selectAll()
{
    const Workflow& flow = m_model.workflow();
    const QList<QUuid> nodeKeys = flow.nodes().keys();
    const QList<QUuid> connectionKeys = flow.connections().keys();
    m_model.setSelectedNodeIDs(QSet<QUuid>(nodeKeys.cbegin(), nodeKeys.cend()));
    m_model.setSelectedConnectionIDs(QSet<QUuid>(connectionKeys.cbegin(), connectionKeys.cend()));
    if (m_model.sharedFlowEditTarget())
        m_model.endSharedFlowEdit();
}

bool CanvasCommands::toggleDisabledSelection()
{
    if (m_model.selectedNodeIDs().isEmpty())
        return false;
    m_model.toggleDisabledForSelection();
    return true;
}

bool CanvasCommands::deleteSelection()
{
    if (m_model.selectedNodeIDs().isEmpty() && m_model.selectedConnectionIDs().isEmpty())
        return false;
    removeSelection();
    return true;
}

void CanvasCommands::removeSelection()
{
    for (const QUuid& id : QSet<QUuid>(m_model.selectedNodeIDs()))
        m_model.removeNode(id);
    for (const QUuid& id : QSet<QUuid>(m_model.selectedConnectionIDs()))
        m_model.removeConnection(id);
    m_model.clearSelection();
}

void CanvasCommands::nudgeSelection(double dx, double dy)
{
    Workflow& flow = m_model.workflow();
    for (const QUuid& id : m_model.selectedNodeIDs()) {
        if (const WorkflowNodePtr node = flow.node(id)) {
            node->setPosition({node->position().x() + dx, node->position().y()});
            node->setPosition({node->position().x(), node->position().y() + dy});
        }
    }
    flow.touch();
}

void CanvasCommands::copySelection()
{
    QList<WorkflowNodePtr> nodes;
    for (const QUuid& id : m_model.selectedNodeIDs()) {
        if (const WorkflowNodePtr node = m_model.workflow().node(id))
            nodes.append(node);
    }
    if (nodes.isEmpty())
        return;
    QPointF centre;
    for (const WorkflowNodePtr& node : std::as_const(nodes))
        centre += node->position();
    centre /= double(nodes.size());
    NodeClipboard& clipboard = nodeClipboard();
    clipboard.items.clear();
    for (const WorkflowNodePtr& node : std::as_const(nodes)) {
        clipboard.items.append({node->typeID(), deepCopyConfig(node->config()), node->customName(), node->isDisabled(),
                                node->position() - centre});
    }
    clipboard.pasteCount = 0;
}

void CanvasCommands::pasteNodes(const QPointF& anchor)
{
    NodeClipboard& clipboard = nodeClipboard();
    if (clipboard.items.isEmpty())
        return;
    ++clipboard.pasteCount;
    const double offset = (clipboard.pasteCount - 1) * 40.0;
    Workflow& flow = m_model.workflow();
    QSet<QUuid> added;
    for (const NodeClipboardItem& item : std::as_const(clipboard.items)) {
        const QPointF at = snapToGrid(anchor + item.relativePosition + QPointF(offset, offset));
        const WorkflowNodePtr node = flow.addNode(item.typeID, at);
        node->setConfig(deepCopyConfig(item.config));
        node->setCustomName(item.customName);
        node->setDisabled(item.isDisabled);
        added.insert(node->id());
    }
    m_model.setSelectedNodeIDs(added);
}

void CanvasCommands::duplicateSelection()
{
    Workflow& flow = m_model.workflow();
    QSet<QUuid> added;
    for (const QUuid& id : QSet<QUuid>(m_model.selectedNodeIDs())) {
        const WorkflowNodePtr source = flow.node(id);
        if (!source)
            continue;
        const WorkflowNodePtr node = flow.addNode(source->typeID(), source->position() + QPointF(40, 40));
        node->setConfig(deepCopyConfig(source->config()));
        if (source->customName())
            node->setCustomName(*source->customName() + QStringLiteral(" Copy"));
        node->setDisabled(source->isDisabled());
        added.insert(node->id());
    }
    m_model.setSelectedNodeIDs(added);
}

void CanvasCommands::clearNodeClipboard()
{
    nodeClipboard() = {};
}

qsizetype CanvasCommands::nodeClipboardSize()
{
    return nodeClipboard().items.size();
}

bool CanvasCommands::knowsType(const QString& typeID) const
{
    return m_types.definition(typeID).has_value();
}

WorkflowNodePtr CanvasCommands::dropNodeType(const QString& typeID, const QPointF& point)
{
    if (!knowsType(typeID))
        return nullptr;
    const QPointF at = snapToGrid(QPointF(point.x() - 110, point.y() - 17));
    WorkflowNodePtr node = m_model.workflow().addNode(typeID, at);
    m_model.setSelectedNodeIDs({node->id()});
    return node;
}

void CanvasCommands::dropFileOnInput(const QUuid& inputNodeID, const QString& path)
{
    m_model.updateNodeConfig(inputNodeID, QStringLiteral("inputType"), AnyCodable(QStringLiteral("file")));
    m_model.updateNodeConfig(inputNodeID, QStringLiteral("fileInput"), AnyCodable(path));
    m_model.setSelectedNodeIDs({inputNodeID});
}
