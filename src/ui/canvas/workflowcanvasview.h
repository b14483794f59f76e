#pragma once

#include <QPointF>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

#include <functional>
#include <optional>

class CanvasEmptyStateView;
class CanvasView;
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

// The editor's host of one flow's canvas. It hands the canvas its two view
// models, re-syncs the whole canvas (camera, cards, connections, previews,
// in that order) whenever the flow model issues a new refresh token, keeps
// the canvas model's view size current, and fits the flow into the view once,
// when the view first has a size: only for a flow with nodes and without a
// stored camera.
class CanvasPreviewController;

class WorkflowCanvasView final : public QWidget {
    Q_OBJECT
public:
    struct StoredCamera {
        QPointF offset;
        double scale = 1.0;
    };

    WorkflowCanvasView(CanvasViewModel& canvasVM, WorkflowViewModel& workflowVM, QWidget* parent = nullptr);
    ~WorkflowCanvasView() override;

    CanvasView* canvasView() const { return m_canvas; }
    // The previews of the flows that sub-flow nodes call.
    CanvasPreviewController* previewController() const { return m_previews.get(); }
    CanvasViewModel* canvasVM() const { return m_canvasVM.data(); }
    WorkflowViewModel* workflowVM() const { return m_workflowVM.data(); }

    // Told once, on a later turn of the event loop, about the canvas.
    std::function<void(CanvasView*)> onCanvasReady;

    // A camera saved with the flow's editor layout: the canvas opens at it,
    // and neither the first fit nor the fit to loaded previews moves it.
    // Takes effect when set before the view first gets a size.
    void setStoredCamera(const std::optional<StoredCamera>& camera);
    bool didInitialFit() const { return m_didInitialFit; }
    // The hint over the canvas, shown while the flow has no nodes.
    CanvasEmptyStateView* emptyState() const { return m_emptyState; }
    // Holds the hint off (the flow builder's capsule takes its place).
    void setEmptyStateSuppressed(bool suppressed);

    // The host's update step: models, camera, cards, connections, previews.
    void refresh();
    // refresh() on the next turn of the event loop, once for every token
    // issued meanwhile (a stream of runs issues several for each run).
    void scheduleRefresh();

signals:
    // The user asks to open a called flow.
    void jumpToFlowRequested(const QUuid& flowID);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void frameDidChange();
    void updateEmptyState();

    QPointer<CanvasViewModel> m_canvasVM;
    QPointer<WorkflowViewModel> m_workflowVM;
    CanvasView* m_canvas = nullptr;
    std::unique_ptr<CanvasPreviewController> m_previews;
    CanvasEmptyStateView* m_emptyState = nullptr;
    std::optional<StoredCamera> m_storedCamera;
    bool m_didInitialFit = false;
    bool m_emptyStateSuppressed = false;
    bool m_refreshPending = false;
};
