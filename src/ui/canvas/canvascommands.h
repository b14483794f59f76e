#pragma once

#include "model/workflownode.h"

#include <QPointF>
#include <QString>
#include <QUuid>

class NodeTypeRegistry;
class WorkflowViewModel;

// The canvas's commands on the open flow and its selection: select all,
// delete, enable or disable, nudge, copy, paste and duplicate, and what a drop
// adds or fills in. No scene and no widgets: the canvas view turns keys,
// menus and drops into these calls and redraws after them, and tests drive
// them directly. Points are canvas points. Main thread only.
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
    // Removes the selected nodes and connections and clears the selection.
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

private:
    WorkflowViewModel& m_model;
    const NodeTypeRegistry& m_types;
};
