#pragma once

#include "model/portdefinition.h"
#include "model/workflownode.h"
#include "ui/canvas/canvasmenu.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>

class NodeTypeRegistry;
class WorkflowViewModel;

// The canvas's commands on the open flow and its selection: select all,
// delete, enable or disable, nudge, copy, paste and duplicate, what a drop
// adds or fills in, the context menus and their actions, a viewer card's
// close button and copy pill, a paused card's resume, and what dragging,
// resizing and joining cards do to the flow. No scene and no
// widgets: the canvas view turns keys, clicks, menus and drops into these
// calls and redraws after them, and tests drive them directly. Points are
// canvas points. Main thread only.
class CanvasCommands final {
public:
    static constexpr double kGridPitch = 20;

    CanvasCommands(WorkflowViewModel& model, const NodeTypeRegistry& types);

    static double snapToGrid(double value);
    static QPointF snapToGrid(const QPointF& point);

    // Selects every node and connection.
    void selectAll();
    // False when nothing is selected (nothing done).
    bool toggleDisabledSelection();
    bool deleteSelection();
    // Removes the selected nodes (with their connections) and connections as
    // one undo step, and clears the selection.
    void removeSelection();
    void nudgeSelection(double dx, double dy);

    // The node clipboard is shared by every canvas of the process, so nodes
    // copied in one flow paste into another.
    void copySelection();
    // Pastes around `anchor` (each further paste of the same copy 40 points
    // further down and right, on the grid) and selects what it added.
    void pasteNodes(const QPointF& anchor);
    // Copies of the selected nodes 40 points down and right, selected.
    void duplicateSelection();
    static void clearNodeClipboard();
    static qsizetype nodeClipboardSize();

    // A node of the type dropped at `point` (the middle of its width, 17
    // points below its top edge, then on the grid), selected; null for a type
    // the catalogue does not know.
    WorkflowNodePtr dropNodeType(const QString& typeID, const QPointF& point);
    // A file dropped on an input trigger becomes its file input; selected.
    void dropFileOnInput(const QUuid& inputNodeID, const QString& path);
    bool knowsType(const QString& typeID) const;

    // The "Add Node" menu: the catalogue's types by category; at the end of
    // a connection drag from a port (`direction`), only the types with a
    // port of the other side, and no emitters.
    static CanvasMenu addNodeMenu(const NodeTypeRegistry& types, std::optional<PortDirection> direction);
    // The "Node" menu of the selection (or of these nodes): enable or
    // disable, delete.
    CanvasMenu nodeMenu() const;
    static CanvasMenu nodeMenu(const QList<WorkflowNodePtr>& selected);
    // The port a connection drag left from.
    struct PortEnd {
        QUuid nodeID;
        QString portID;
        PortDirection direction = PortDirection::Outlet;
    };
    // The "Add Node" menu's choice: a node of the type at `point` (on the
    // grid), joined to `from` by its first port of the other side when a drag
    // ended there, and selected. False for a type the catalogue does not know
    // at a drag's end: the node is added but neither joined nor selected.
    bool addNodeFromMenu(const QString& typeID, const QPointF& point, const std::optional<PortEnd>& from);

    // Which part of a card a press lands on, `local` measured from the
    // card's top left; `size` and `copyPill` are the card's as drawn (empty
    // while the node has no card). A viewer card has a close box, a copy pill
    // and a resize corner, a note a resize corner; the rest is the body.
    enum class CardPart { body, viewerClose, viewerCopyPill, resizeCorner };
    static CardPart cardPartAt(const QString& typeID, const QPointF& local, const QSizeF& size,
                               const QRectF& copyPill);
    // Whether the pointer at `local` over a viewer card shows the resize
    // cursor: its 16-point corner, edges included.
    static bool overViewerResizeCorner(const QString& typeID, const QPointF& local, const QSizeF& size);

    // A viewer card's close button: the node goes, and what it showed.
    void removeViewer(const QUuid& nodeID);
    // What a viewer card's copy pill copies: the log viewer's text, else the
    // file log's, else the time series as CSV; nothing when it shows nothing.
    std::optional<QString> viewerText(const QUuid& nodeID) const;
    // A card paused at a breakpoint continues, in the run this editor follows
    // only: another run waiting at the same node stays paused. False when the
    // node does not wait in that run.
    bool resumeBreakpoint(const QUuid& nodeID);
    // The flow a sub-flow node's arrow opens: the first flow it calls.
    std::optional<QUuid> calledFlowID(const QUuid& runNodeID) const;

    // A drag of the selection: each selected node the drag started with goes
    // to where it started plus `delta`.
    void moveSelection(const QHash<QUuid, QPointF>& startPositions, const QPointF& delta);
    // The drag's end: when any node the drag started with (`startPositions`,
    // as for moveSelection) left its place, the selected nodes settle on the
    // grid and the flow is stamped as edited; a drag that moved nothing (a
    // click) changes nothing. True when something was settled.
    bool settleSelection(const QHash<QUuid, QPointF>& startPositions);
    // A drag of a card's corner: its size at the press plus `delta`, no
    // smaller than its type allows.
    void resizeNode(const QUuid& nodeID, const QSizeF& startSize, const QPointF& delta);
    // The resize's end: the size settles on the grid; a click without
    // movement keeps the size the card had at the press, whatever its type.
    // False when the node is gone.
    bool settleNodeSize(const QUuid& nodeID, const QSizeF& startSize);
    // Whether a connection drawn from `from` may end at `to`, a port of the
    // other side: not on its own node, not closing a cycle, and of types that
    // connect where both are known.
    bool canJoin(const PortEnd& from, const PortEnd& to) const;

private:
    std::optional<PortDataType> portDataType(const QUuid& nodeID, const QString& portID) const;

    WorkflowViewModel& m_model;
    const NodeTypeRegistry& m_types;
};
