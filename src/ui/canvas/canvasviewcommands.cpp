// Keyboard commands, the node clipboard and drops on the canvas.
#include "ui/canvas/canvasview.h"

#include "catalog/nodetyperegistry.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowundomanager.h"
#include "ui/editor/workflowviewmodel.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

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

// --- keys ------------------------------------------------------------------

std::optional<CanvasView::KeyPosition> CanvasView::keyPosition(quint32 nativeScanCode, int qtKey)
{
    // X keycodes (evdev codes + 8) of the keys at these places of an ANSI
    // keyboard: the same keys whatever letters the layout puts on them.
    switch (nativeScanCode) {
    case 38: return KeyPosition::A;
    case 40: return KeyPosition::D;
    case 41: return KeyPosition::F;
    case 52: return KeyPosition::Z;
    case 54: return KeyPosition::C;
    case 55: return KeyPosition::V;
    case 10: return KeyPosition::One;
    case 22: return KeyPosition::Delete;
    case 119: return KeyPosition::ForwardDelete;
    case 113: return KeyPosition::Left;
    case 114: return KeyPosition::Right;
    case 116: return KeyPosition::Down;
    case 111: return KeyPosition::Up;
    default: break;
    }
    if (nativeScanCode != 0)
        return std::nullopt;
    switch (qtKey) {
    case Qt::Key_A: return KeyPosition::A;
    case Qt::Key_D: return KeyPosition::D;
    case Qt::Key_F: return KeyPosition::F;
    case Qt::Key_Z: return KeyPosition::Z;
    case Qt::Key_C: return KeyPosition::C;
    case Qt::Key_V: return KeyPosition::V;
    case Qt::Key_1: return KeyPosition::One;
    case Qt::Key_Backspace: return KeyPosition::Delete;
    case Qt::Key_Delete: return KeyPosition::ForwardDelete;
    case Qt::Key_Left: return KeyPosition::Left;
    case Qt::Key_Right: return KeyPosition::Right;
    case Qt::Key_Down: return KeyPosition::Down;
    case Qt::Key_Up: return KeyPosition::Up;
    default: return std::nullopt;
    }
}

bool CanvasView::handleKeyCommand(const QKeyEvent& event)
{
    const auto key = keyPosition(event.nativeScanCode(), event.key());
    return key && handleKey(*key, event.modifiers());
}

bool CanvasView::handleKey(KeyPosition key, Qt::KeyboardModifiers modifiers)
{
    if (!m_canvasVM || !m_workflowVM)
        return false;
    // Ctrl is the command key; Meta stands where Control stands elsewhere.
    const bool command = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool other = modifiers & (Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (key) {
    case KeyPosition::A:
        if (!command)
            return false;
        selectAll();
        return true;
    case KeyPosition::D:
        if (command) {
            duplicateSelection();
            return true;
        }
        if (other)
            return false;
        return toggleDisabledSelection();
    case KeyPosition::F:
        if (command)
            return false;
        m_canvasVM->zoomToFit(m_workflowVM->workflow().nodes().values(), QRectF(), viewport()->size());
        applyCameraTransform();
        syncNodeLayers();
        syncConnectionLayers();
        return true;
    case KeyPosition::Z:
        if (!command)
            return false;
        if (shift)
            m_workflowVM->undoManager().redo(m_workflowVM->workflow());
        else
            m_workflowVM->undoManager().undo(m_workflowVM->workflow());
        syncNodeLayers();
        syncConnectionLayers();
        return true;
    case KeyPosition::C:
        if (!command)
            return false;
        copySelection();
        return true;
    case KeyPosition::V:
        if (!command)
            return false;
        pasteNodes();
        return true;
    case KeyPosition::One:
        if (command)
            return false;
        m_canvasVM->resetZoom();
        applyCameraTransform();
        syncNodeLayers();
        syncConnectionLayers();
        return true;
    case KeyPosition::Delete:
    case KeyPosition::ForwardDelete: {
        const bool shookPreviews = onShakePreviewSelection && onShakePreviewSelection();
        const bool deleted = deleteSelection();
        return deleted || shookPreviews;
    }
    case KeyPosition::Left: nudgeSelection(command ? -20 : -1, 0); return true;
    case KeyPosition::Right: nudgeSelection(command ? 20 : 1, 0); return true;
    case KeyPosition::Down: nudgeSelection(0, command ? 20 : 1); return true;
    case KeyPosition::Up: nudgeSelection(0, command ? -20 : -1); return true;
    }
    return false;
}

void CanvasView::keyPressEvent(QKeyEvent* event)
{
    if (handleKeyCommand(*event)) {
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

bool CanvasView::event(QEvent* event)
{
    // A window's shortcuts (Copy, Paste, Undo …) would take the keys the
    // focused canvas handles itself; claim those first.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (const auto position = keyPosition(key->nativeScanCode(), key->key())) {
            const bool command = key->modifiers() & Qt::ControlModifier;
            const bool claims = (command && (*position == KeyPosition::A || *position == KeyPosition::C
                                             || *position == KeyPosition::V || *position == KeyPosition::D
                                             || *position == KeyPosition::Z))
                || *position == KeyPosition::Delete || *position == KeyPosition::ForwardDelete;
            if (claims && m_canvasVM && m_workflowVM) {
                event->accept();
                return true;
            }
        }
    }
    return QGraphicsView::event(event);
}

void CanvasView::selectAll()
{
    const Workflow& flow = m_workflowVM->workflow();
    const QList<QUuid> nodeKeys = flow.nodes().keys();
    const QList<QUuid> connectionKeys = flow.connections().keys();
    m_workflowVM->setSelectedNodeIDs(QSet<QUuid>(nodeKeys.cbegin(), nodeKeys.cend()));
    m_workflowVM->setSelectedConnectionIDs(QSet<QUuid>(connectionKeys.cbegin(), connectionKeys.cend()));
    if (m_workflowVM->sharedFlowEditTarget())
        m_workflowVM->endSharedFlowEdit();
    if (onClearPreviewSelection)
        onClearPreviewSelection();
    syncNodeLayers();
    syncConnectionLayers();
}

bool CanvasView::toggleDisabledSelection()
{
    if (m_workflowVM->selectedNodeIDs().isEmpty())
        return false;
    m_workflowVM->toggleDisabledForSelection();
    syncNodeLayers();
    syncConnectionLayers();
    return true;
}

bool CanvasView::deleteSelection()
{
    if (m_workflowVM->selectedNodeIDs().isEmpty() && m_workflowVM->selectedConnectionIDs().isEmpty())
        return false;
    removeSelection();
    return true;
}

void CanvasView::removeSelection()
{
    for (const QUuid& id : QSet<QUuid>(m_workflowVM->selectedNodeIDs()))
        m_workflowVM->removeNode(id);
    for (const QUuid& id : QSet<QUuid>(m_workflowVM->selectedConnectionIDs()))
        m_workflowVM->removeConnection(id);
    m_workflowVM->clearSelection();
    syncNodeLayers();
    syncConnectionLayers();
}

void CanvasView::nudgeSelection(double dx, double dy)
{
    Workflow& flow = m_workflowVM->workflow();
    for (const QUuid& id : m_workflowVM->selectedNodeIDs()) {
        if (const WorkflowNodePtr node = flow.node(id)) {
            node->setPosition({node->position().x() + dx, node->position().y()});
            node->setPosition({node->position().x(), node->position().y() + dy});
        }
    }
    flow.touch();
    syncNodeLayers();
    syncConnectionLayers();
}

// --- node clipboard ---------------------------------------------------------

void CanvasView::copySelection()
{
    if (!m_canvasVM || !m_workflowVM)
        return;
    QList<WorkflowNodePtr> nodes;
    for (const QUuid& id : m_workflowVM->selectedNodeIDs()) {
        if (const WorkflowNodePtr node = m_workflowVM->workflow().node(id))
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

void CanvasView::pasteNodes()
{
    if (!m_canvasVM || !m_workflowVM)
        return;
    NodeClipboard& clipboard = nodeClipboard();
    if (clipboard.items.isEmpty())
        return;
    ++clipboard.pasteCount;
    const QPointF anchor = m_canvasVM->viewToWorld(QRectF(viewport()->rect()).center());
    const double offset = (clipboard.pasteCount - 1) * 40.0;
    Workflow& flow = m_workflowVM->workflow();
    QSet<QUuid> added;
    for (const NodeClipboardItem& item : std::as_const(clipboard.items)) {
        const QPointF at = snapToGrid(anchor + item.relativePosition + QPointF(offset, offset));
        const WorkflowNodePtr node = flow.addNode(item.typeID, at);
        node->setConfig(deepCopyConfig(item.config));
        node->setCustomName(item.customName);
        node->setDisabled(item.isDisabled);
        added.insert(node->id());
    }
    m_workflowVM->setSelectedNodeIDs(added);
    syncNodeLayers();
}

void CanvasView::duplicateSelection()
{
    if (!m_canvasVM || !m_workflowVM)
        return;
    Workflow& flow = m_workflowVM->workflow();
    QSet<QUuid> added;
    for (const QUuid& id : QSet<QUuid>(m_workflowVM->selectedNodeIDs())) {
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
    m_workflowVM->setSelectedNodeIDs(added);
    syncNodeLayers();
}

void CanvasView::clearNodeClipboard()
{
    nodeClipboard() = {};
}

qsizetype CanvasView::nodeClipboardSize()
{
    return nodeClipboard().items.size();
}

// --- drops --------------------------------------------------------------------

std::optional<QUrl> CanvasView::firstDraggedFileURL(const QMimeData& data) const
{
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            return url;
    }
    return std::nullopt;
}

WorkflowNodePtr CanvasView::inputTriggerNode(const QPointF& viewPoint) const
{
    if (!m_canvasVM || !m_workflowVM)
        return nullptr;
    const auto hit = hitTest(m_canvasVM->viewToWorld(viewPoint));
    if (!hit)
        return nullptr;
    const WorkflowNodePtr node = m_workflowVM->workflow().node(hit->nodeID);
    return node && node->typeID() == u"trigger.input" ? node : nullptr;
}

bool CanvasView::canAcceptDrop(const QMimeData& data, const QPointF& viewPoint) const
{
    if (firstDraggedFileURL(data))
        return inputTriggerNode(viewPoint) != nullptr;
    if (!data.hasText())
        return false;
    return m_types.definition(data.text()).has_value();
}

bool CanvasView::performDrop(const QMimeData& data, const QPointF& viewPoint)
{
    if (!m_canvasVM || !m_workflowVM)
        return false;
    QUuid selected;
    if (const auto url = firstDraggedFileURL(data)) {
        const WorkflowNodePtr node = inputTriggerNode(viewPoint);
        if (!node)
            return false;
        m_workflowVM->updateNodeConfig(node->id(), QStringLiteral("inputType"), AnyCodable(QStringLiteral("file")));
        m_workflowVM->updateNodeConfig(node->id(), QStringLiteral("fileInput"), AnyCodable(url->toLocalFile()));
        selected = node->id();
    } else {
        if (!data.hasText() || !m_types.definition(data.text()))
            return false;
        const QPointF p = m_canvasVM->viewToWorld(viewPoint);
        // The drop point lands at the middle of the card's width, 17 points
        // below its top edge, before the card snaps to the grid.
        const QPointF at = snapToGrid(QPointF(p.x() - 110, p.y() - 17));
        selected = m_workflowVM->workflow().addNode(data.text(), at)->id();
    }
    m_workflowVM->setSelectedNodeIDs({selected});
    syncNodeLayers();
    syncConnectionLayers();
    return true;
}

void CanvasView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData() && canAcceptDrop(*event->mimeData(), event->position())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CanvasView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData() && canAcceptDrop(*event->mimeData(), event->position())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CanvasView::dropEvent(QDropEvent* event)
{
    if (event->mimeData() && performDrop(*event->mimeData(), event->position())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
