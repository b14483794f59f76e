#pragma once

#include "model/portdefinition.h"
#include "ui/canvas/canvascommands.h"
#include "ui/canvas/canvaskeys.h"

#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>

class CanvasHitTest;
class CanvasPreviews;
class CanvasSceneSync;
class CanvasViewModel;
class NodeTypeRegistry;
class QMimeData;
class WorkflowViewModel;
struct CanvasMenuItem;

// What the canvas does for its keys, its context menus' items and drops:
// each acts on the flow through CanvasCommands, tells the previews of called
// flows where they take part, and leaves the items in step. No pointer
// gestures and no widgets: the view hands in the viewport's size where an
// action needs it, and tests drive these directly. What a drop means is read
// from its data (CanvasDrop). The models are held
// weakly; with either gone an action does nothing.
class CanvasActions final {
public:
    // Where a node chosen from the "Add Node" menu goes: a connection drag
    // that ended on empty canvas joins it to the port the drag began at.
    struct PendingConnection {
        QUuid sourceNodeID;
        QString sourcePortID;
        PortDirection sourceDirection = PortDirection::Outlet;
        QPointF worldPoint;
    };

    CanvasActions(const NodeTypeRegistry& types, CanvasSceneSync& sync, const CanvasHitTest& hits)
        : m_types(types), m_sync(sync), m_hits(hits)
    {
    }

    void setModels(CanvasViewModel* canvasVM, WorkflowViewModel* workflowVM);
    // Not owned; the previews unset themselves as they go.
    void setPreviews(CanvasPreviews* previews) { m_previews = previews; }
    // The commands on the flow model held now (a flow model is required).
    CanvasCommands commands() const { return CanvasCommands(*m_workflowVM, m_types); }

    // --- keys ---
    // Runs a key's command; false when it does not apply (nothing to act
    // on, or Escape during a gesture: `idle` is false then), so the key
    // goes on to whatever else may want it.
    bool run(const CanvasKeyAction& action, const QSizeF& viewportSize, bool idle);
    void selectAll();
    bool clearSelection(bool idle);
    bool toggleDisabledSelection();
    bool deleteSelection();
    // Removes the selected nodes and connections and clears the selection;
    // selected preview cards only shake.
    void removeSelection();
    void nudgeSelection(double dx, double dy);
    void copySelection();
    // At the middle of a viewport of that size.
    void pasteNodes(const QSizeF& viewportSize);
    void duplicateSelection();

    // --- context menus ---
    // The "Add Node" menu opens at a canvas point, or at the end of a
    // connection drag.
    void anchorMenuAt(const QPointF& worldPoint);
    void anchorMenuAt(const PendingConnection& pending);
    std::optional<QPointF> contextMenuPoint() const { return m_contextMenuPoint; }
    std::optional<PendingConnection> pendingConnection() const { return m_pendingConnection; }
    void runMenuItem(const CanvasMenuItem& item);
    void menuNodeSelected(const QString& typeID);
    void menuToggleDisableSelected();
    CanvasMenu nodeMenu() const;

    // --- drops (at view points) ---
    bool canAcceptDrop(const QMimeData& data, const QPointF& viewPoint) const;
    bool performDrop(const QMimeData& data, const QPointF& viewPoint);

private:
    bool hasModels() const { return m_canvasVM && m_workflowVM; }
    // The Manual Input trigger under a view point, if any.
    std::optional<QUuid> inputTriggerAt(const QPointF& viewPoint) const;

    const NodeTypeRegistry& m_types;
    CanvasSceneSync& m_sync;
    const CanvasHitTest& m_hits;
    CanvasPreviews* m_previews = nullptr;
    QPointer<CanvasViewModel> m_canvasVM;
    QPointer<WorkflowViewModel> m_workflowVM;
    std::optional<PendingConnection> m_pendingConnection;
    std::optional<QPointF> m_contextMenuPoint;
};
