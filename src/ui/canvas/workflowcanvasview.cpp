#include "ui/canvas/workflowcanvasview.h"

#include "ui/canvas/canvasemptystateview.h"
#include "ui/canvas/canvaspreviewcontroller.h"
#include "ui/canvas/canvasview.h"
#include "ui/editor/canvasviewmodel.h"
#include "catalog/nodetyperegistry.h"
#include "ui/editor/workflowviewmodel.h"

#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

WorkflowCanvasView::WorkflowCanvasView(CanvasViewModel& canvasVM, WorkflowViewModel& workflowVM, QWidget* parent)
    : QWidget(parent), m_canvasVM(&canvasVM), m_workflowVM(&workflowVM)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_canvas = new CanvasView(workflowVM.workflow().types(), this);
    layout->addWidget(m_canvas);
    m_canvas->setModels(&canvasVM, &workflowVM);
    m_canvas->viewport()->installEventFilter(this);
    connect(m_canvas, &CanvasView::jumpToFlowRequested, this, &WorkflowCanvasView::jumpToFlowRequested);
    m_emptyState = new CanvasEmptyStateView(m_canvas->viewport());
    connect(&workflowVM.workflow(), &Workflow::nodesChanged, this, &WorkflowCanvasView::updateEmptyState);
    // The provider holds the canvas weakly: the model never keeps it alive.
    QPointer<CanvasView> canvas(m_canvas);
    canvasVM.setPreviewBoundsProvider([canvas]() -> std::optional<QRectF> {
        if (!canvas || !canvas->previews())
            return std::nullopt;
        return canvas->previews()->previewBounds();
    });
    // Before the first refresh, so the previews load with the flow.
    m_previews = std::make_unique<CanvasPreviewController>(workflowVM.previewCache(), workflowVM.scheduler(),
                                                           workflowVM.notifications());
    m_previews->attach(m_canvas);
    m_canvas->sceneSync().armLiveStatusObservation();
    connect(&workflowVM, &WorkflowViewModel::canvasRefreshTokenChanged, this, &WorkflowCanvasView::scheduleRefresh);
    QPointer<WorkflowCanvasView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->onCanvasReady)
            self->onCanvasReady(self->m_canvas);
    });
    refresh();
}

WorkflowCanvasView::~WorkflowCanvasView() = default;

void WorkflowCanvasView::setStoredCamera(const std::optional<StoredCamera>& camera)
{
    m_storedCamera = camera;
    if (!camera)
        return;
    if (m_canvasVM) {
        m_canvasVM->setOffset(camera->offset);
        m_canvasVM->setScale(camera->scale);
    }
    // The previews' fit leaves a stored camera alone as well.
    m_canvas->setDidPreviewFit(true);
    m_canvas->applyCameraTransform();
}

void WorkflowCanvasView::refresh()
{
    m_refreshPending = false;
    m_canvas->setModels(m_canvasVM, m_workflowVM);
    m_canvas->sceneSync().armLiveStatusObservation();
    m_canvas->applyCameraTransform();
    m_canvas->sceneSync().syncNodeLayers();
    m_canvas->sceneSync().syncConnectionLayers();
    m_canvas->sceneSync().refreshRunNodePreviews();
    updateEmptyState();
}

void WorkflowCanvasView::scheduleRefresh()
{
    if (std::exchange(m_refreshPending, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        if (std::exchange(m_refreshPending, false))
            refresh();
    }, Qt::QueuedConnection);
}

void WorkflowCanvasView::updateEmptyState()
{
    m_emptyState->setVisible(!m_emptyStateSuppressed && m_workflowVM && m_workflowVM->workflow().nodes().isEmpty());
}

void WorkflowCanvasView::setEmptyStateSuppressed(bool suppressed)
{
    m_emptyStateSuppressed = suppressed;
    updateEmptyState();
}

bool WorkflowCanvasView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_canvas->viewport() && event->type() == QEvent::Resize) {
        m_emptyState->setGeometry(m_canvas->viewport()->rect());
        frameDidChange();
    }
    return QWidget::eventFilter(watched, event);
}

void WorkflowCanvasView::frameDidChange()
{
    const QSize size = m_canvas->viewport()->size();
    if (size.width() <= 0 || size.height() <= 0 || !m_canvasVM || !m_workflowVM)
        return;
    m_canvasVM->setViewSize(QSizeF(size));
    if (m_didInitialFit)
        return;
    m_didInitialFit = true;
    if (m_storedCamera || m_workflowVM->workflow().nodes().isEmpty())
        return;
    QPointer<CanvasView> canvas(m_canvas);
    QTimer::singleShot(0, this, [canvas] {
        if (canvas && canvas->fitCameraToContent())
            canvas->applyCameraTransform();
    });
}
