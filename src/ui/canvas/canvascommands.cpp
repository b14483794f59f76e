#include "ui/canvas/canvascommands.h"

#include "catalog/nodecategorytitle.h"
#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "engine/breakpointtable.h"
#include "model/nodeconfig.h"
#include "model/runferrowispspec.h"
#include "model/workflow.h"
#include "ui/editor/workflowviewmodel.h"

#include <algorithm>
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
    m_model.selection().setNodeIDs(QSet<QUuid>(nodeKeys.cbegin(), nodeKeys.cend()));
    m_model.selection().setConnectionIDs(QSet<QUuid>(connectionKeys.cbegin(), connectionKeys.cend()));
    if (m_model.sharedFlowEditTarget())
        m_model.endSharedFlowEdit();
}

bool CanvasCommands::toggleDisabledSelection()
{
    if (m_model.selection().nodeIDs().isEmpty())
        return false;
    m_model.toggleDisabledForSelection();
    return true;
}

bool CanvasCommands::deleteSelection()
{
    if (m_model.selection().nodeIDs().isEmpty() && m_model.selection().connectionIDs().isEmpty())
        return false;
    removeSelection();
    return true;
}

void CanvasCommands::removeSelection()
{
    // One undo step brings the whole selection back: a stray Delete must
    // not cost a configured node for good.
    m_model.deleteSelection();
}

void CanvasCommands::nudgeSelection(double dx, double dy)
{
    Workflow& flow = m_model.workflow();
    for (const QUuid& id : m_model.selection().nodeIDs()) {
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
    for (const QUuid& id : m_model.selection().nodeIDs()) {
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
    m_model.selection().setNodeIDs(added);
}

void CanvasCommands::duplicateSelection()
{
    Workflow& flow = m_model.workflow();
    QSet<QUuid> added;
    for (const QUuid& id : QSet<QUuid>(m_model.selection().nodeIDs())) {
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
    m_model.selection().setNodeIDs(added);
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
    m_model.selection().setNodeIDs({node->id()});
    return node;
}

void CanvasCommands::dropFileOnInput(const QUuid& inputNodeID, const QString& path)
{
    m_model.updateNodeConfig(inputNodeID, QStringLiteral("inputType"), AnyCodable(QStringLiteral("file")));
    m_model.updateNodeConfig(inputNodeID, QStringLiteral("fileInput"), AnyCodable(path));
    m_model.selection().setNodeIDs({inputNodeID});
}

// --- context menus -------------------------------------------------------------

namespace {

struct CategorySymbol {
    NodeCategory category;
    const char* symbol;
};

constexpr CategorySymbol kCategorySymbols[] = {
    {NodeCategory::Trigger, "bolt.fill"},
    {NodeCategory::Emitter, "antenna.radiowaves.left.and.right"},
    {NodeCategory::Condition, "arrow.triangle.branch"},
    {NodeCategory::Transformer, "wand.and.rays"},
    {NodeCategory::Action, "play.fill"},
    {NodeCategory::Ai, "brain"},
    {NodeCategory::Utility, "wrench.fill"},
};

const char* categorySymbol(NodeCategory category)
{
    for (const CategorySymbol& entry : kCategorySymbols) {
        if (entry.category == category)
            return entry.symbol;
    }
    return nullptr;
}

}  // namespace

CanvasMenu CanvasCommands::addNodeMenu(const NodeTypeRegistry& types, std::optional<PortDirection> direction)
{
    CanvasMenu menu{QStringLiteral("Add Node"), {}};
    for (const auto& [category, definitions] : types.definitionsByCategory()) {
        if (direction && category == NodeCategory::Emitter)
            continue;
        const char* symbol = categorySymbol(category);
        if (!symbol)
            continue;
        CanvasMenuItem submenu{nodeCategoryTitle(category), QString::fromLatin1(symbol)};
        for (const NodeTypeDefinition& definition : definitions) {
            if (direction == PortDirection::Outlet && definition.inlets().isEmpty())
                continue;
            if (direction == PortDirection::Inlet && definition.outlets().isEmpty())
                continue;
            CanvasMenuItem item{definition.name, definition.icon, CanvasMenuItem::Action::addNode, definition.id};
            submenu.submenu.append(item);
        }
        if (!submenu.submenu.isEmpty())
            menu.items.append(submenu);
    }
    return menu;
}

CanvasMenu CanvasCommands::nodeMenu() const
{
    QList<WorkflowNodePtr> selected;
    for (const QUuid& id : m_model.selection().nodeIDs()) {
        if (const WorkflowNodePtr node = m_model.workflow().node(id))
            selected.append(node);
    }
    return nodeMenu(selected);
}

CanvasMenu CanvasCommands::nodeMenu(const QList<WorkflowNodePtr>& selected)
{
    const bool allDisabled = !selected.isEmpty()
        && std::all_of(selected.cbegin(), selected.cend(), [](const WorkflowNodePtr& node) { return node->isDisabled(); });
    const QString verb = allDisabled ? QStringLiteral("Enable") : QStringLiteral("Disable");
    const QString title = selected.size() < 2 ? verb + QStringLiteral(" Node")
                                              : QStringLiteral("%1 %2 Nodes").arg(verb).arg(selected.size());
    CanvasMenu menu{QStringLiteral("Node"), {}};
    menu.items.append({title, {}, CanvasMenuItem::Action::toggleDisable, {}, QStringLiteral("D")});
    CanvasMenuItem separator;
    separator.isSeparator = true;
    menu.items.append(separator);
    menu.items.append({QStringLiteral("Delete"), {}, CanvasMenuItem::Action::deleteSelection, {}, QStringLiteral("Backspace")});
    return menu;
}

bool CanvasCommands::addNodeFromMenu(const QString& typeID, const QPointF& point, const std::optional<PortEnd>& from)
{
    Workflow& flow = m_model.workflow();
    const WorkflowNodePtr node = flow.addNode(typeID, snapToGrid(point));
    if (from) {
        const auto definition = m_types.definition(typeID);
        if (!definition)
            return false;
        if (from->direction == PortDirection::Outlet && !definition->inlets().isEmpty())
            flow.addConnection(from->nodeID, from->portID, node->id(), definition->inlets().first().id);
        else if (from->direction == PortDirection::Inlet && !definition->outlets().isEmpty())
            flow.addConnection(node->id(), definition->outlets().first().id, from->nodeID, from->portID);
    }
    m_model.selection().setNodeIDs({node->id()});
    return true;
}

// --- viewer cards and paused cards -------------------------------------------------

void CanvasCommands::removeViewer(const QUuid& nodeID)
{
    m_model.removeNode(nodeID);
    m_model.viewers().remove(nodeID);
}

std::optional<QString> CanvasCommands::viewerText(const QUuid& nodeID) const
{
    return m_model.viewers().text(nodeID);
}

namespace {

bool commandsIsViewerType(const QString& typeID)
{
    return typeID == NodeTypeID::utilityLogViewer || typeID == NodeTypeID::utilityFileLogViewer
        || typeID == NodeTypeID::utilityTimeSeriesViewer;
}

}  // namespace

CanvasCommands::CardPart CanvasCommands::cardPartAt(const QString& typeID, const QPointF& local, const QSizeF& size,
                                                    const QRectF& copyPill)
{
    const bool viewer = commandsIsViewerType(typeID);
    if (viewer && local.x() >= 6 && local.x() <= 24 && local.y() >= 9 && local.y() <= 25)
        return CardPart::viewerClose;
    if (viewer && !copyPill.isEmpty() && copyPill.adjusted(-4, -4, 4, 4).contains(local))
        return CardPart::viewerCopyPill;
    const bool corner = !size.isEmpty() && local.x() >= size.width() - 16 && local.y() >= size.height() - 16;
    if ((viewer || typeID == NodeTypeID::note) && corner)
        return CardPart::resizeCorner;
    return CardPart::body;
}

bool CanvasCommands::overViewerResizeCorner(const QString& typeID, const QPointF& local, const QSizeF& size)
{
    return commandsIsViewerType(typeID) && size.width() - 16 <= local.x() && local.x() <= size.width()
        && size.height() - 16 <= local.y() && local.y() <= size.height();
}

bool CanvasCommands::resumeBreakpoint(const QUuid& nodeID)
{
    BreakpointTable& breakpoints = m_model.breakpoints();
    if (!breakpoints.pausedNodeIDs().contains(nodeID))
        return false;
    const auto runID = m_model.history().liveRunID();
    if (!runID || !breakpoints.waitingNodes(*runID).contains(nodeID))
        return false;
    breakpoints.resume(*runID, nodeID);
    return true;
}

std::optional<QUuid> CanvasCommands::calledFlowID(const QUuid& runNodeID) const
{
    const WorkflowNodePtr node = m_model.workflow().node(runNodeID);
    if (!node)
        return std::nullopt;
    const RunFerrowispSpec spec = RunFerrowispSpec::fromNodeConfig(node->config());
    if (spec.invocations.isEmpty())
        return std::nullopt;
    return spec.invocations.first().workflowID;
}

// --- gestures -----------------------------------------------------------------

void CanvasCommands::moveSelection(const QHash<QUuid, QPointF>& startPositions, const QPointF& delta)
{
    const Workflow& flow = m_model.workflow();
    for (const QUuid& id : m_model.selection().nodeIDs()) {
        const auto start = startPositions.constFind(id);
        if (start == startPositions.constEnd())
            continue;
        if (const WorkflowNodePtr node = flow.node(id))
            node->setPosition(*start + delta);
    }
}

bool CanvasCommands::settleSelection(const QHash<QUuid, QPointF>& startPositions)
{
    Workflow& flow = m_model.workflow();
    // A click is a press and a release without a move: it changes nothing,
    // so it neither snaps a card lying off the grid nor stamps the flow (a
    // stamp would save it and drop the steps waiting to be redone).
    bool moved = false;
    for (auto start = startPositions.cbegin(); start != startPositions.cend() && !moved; ++start) {
        const WorkflowNodePtr node = flow.node(start.key());
        // Exact: QPointF's own == is fuzzy, and a tiny move is still a move.
        moved = node && (node->position().x() != start->x() || node->position().y() != start->y());
    }
    if (!moved)
        return false;
    for (const QUuid& id : m_model.selection().nodeIDs()) {
        if (const WorkflowNodePtr node = flow.node(id))
            node->setPosition(snapToGrid(node->position()));
    }
    flow.touch();
    return true;
}

void CanvasCommands::resizeNode(const QUuid& nodeID, const QSizeF& startSize, const QPointF& delta)
{
    const WorkflowNodePtr node = m_model.workflow().node(nodeID);
    if (!node)
        return;
    QSizeF minimum(260, 140);
    if (node->typeID() == NodeTypeID::note)
        minimum = QSizeF(140, 60);
    else if (node->typeID() == NodeTypeID::utilityTimeSeriesViewer)
        minimum = QSizeF(300, 180);
    const double w = std::max(startSize.width() + delta.x(), minimum.width());
    const double h = std::max(startSize.height() + delta.y(), minimum.height());
    AnyCodable::Map config = node->config();
    config.insert(QStringLiteral("_width"), AnyCodable(w));
    config.insert(QStringLiteral("_height"), AnyCodable(h));
    node->setConfig(config);
}

bool CanvasCommands::settleNodeSize(const QUuid& nodeID, const QSizeF& startSize)
{
    Workflow& flow = m_model.workflow();
    const WorkflowNodePtr node = flow.node(nodeID);
    if (!node)
        return false;
    const double w = nodeconfig::number(node->config(), QStringLiteral("_width"), startSize.width());
    const double h = nodeconfig::number(node->config(), QStringLiteral("_height"), startSize.height());
    AnyCodable::Map config = node->config();
    config.insert(QStringLiteral("_width"), AnyCodable(snapToGrid(w)));
    config.insert(QStringLiteral("_height"), AnyCodable(snapToGrid(h)));
    node->setConfig(config);
    flow.touch();
    return true;
}

std::optional<PortDataType> CanvasCommands::portDataType(const QUuid& nodeID, const QString& portID) const
{
    const WorkflowNodePtr node = m_model.workflow().node(nodeID);
    if (!node)
        return std::nullopt;
    const std::optional<NodeTypeDefinition> definition = m_types.definition(node->typeID());
    if (!definition)
        return std::nullopt;
    for (const QList<PortDefinition>& ports : {definition->inlets(), definition->outlets()}) {
        for (const PortDefinition& port : ports) {
            if (port.id == portID)
                return port.dataType;
        }
    }
    return std::nullopt;
}

bool CanvasCommands::canJoin(const PortEnd& from, const PortEnd& to) const
{
    const bool fromOutlet = from.direction == PortDirection::Outlet;
    const PortEnd& outlet = fromOutlet ? from : to;
    const PortEnd& inlet = fromOutlet ? to : from;
    if (outlet.nodeID == inlet.nodeID || m_model.workflow().wouldCreateCycle(outlet.nodeID, inlet.nodeID))
        return false;
    const auto outletType = portDataType(outlet.nodeID, outlet.portID);
    const auto inletType = portDataType(inlet.nodeID, inlet.portID);
    return !outletType || !inletType || canConnect(*outletType, *inletType);
}
