#include "ui/editorscreen/contentview.h"

#include "model/workflow.h"
#include "platform/preferences.h"
#include "ui/builder/flowbuildercapsuleview.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/workflowcanvasview.h"
#include "ui/coach/coachcontentviewwiring.h"
#include "ui/common/coachanchor.h"
#include "ui/common/copytoastmanager.h"
#include "ui/common/glasscard.h"
#include "ui/common/modaldialog.h"
#include "ui/drawer/executiondrawerview.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowuistate.h"
#include "ui/editorscreen/editorheaderbar.h"
#include "ui/editorscreen/editoroverlays.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// --- canvas area ---

CanvasArea::CanvasArea(EditorPresenter& presenter, QWidget* parent)
    : QWidget(parent), m_presenter(presenter), m_canvas(new QWidget(this))
{
    setMinimumSize(0, 0);
    m_toolbar = new EditorToolbar(presenter, this);
    m_indicators = new RunIndicators(presenter, this);
    m_banners = new EditorBanners(presenter, this);
    // Each item over the canvas follows its own signal; the column is placed
    // again as the item's size may have changed.
    auto follow = [this](auto signal, auto update) {
        connect(&m_presenter, signal, this, [this, update] {
            update();
            place();
        });
    };
    follow(&EditorPresenter::toolbarChanged, [this] { m_toolbar->refresh(); });
    follow(&EditorPresenter::zoomChanged, [this] { m_indicators->updateZoom(); });
    follow(&EditorPresenter::viewedRunChanged, [this] { m_indicators->updateViewedRun(); });
    follow(&EditorPresenter::queueChanged, [this] { m_indicators->updateQueue(); });
    using Kind = EditorBanners::Kind;
    for (const auto& [signal, kind] : {std::pair{&EditorPresenter::removedTypesChanged, Kind::RemovedTypes},
                                       std::pair{&EditorPresenter::missingFlowsChanged, Kind::MissingFlows},
                                       std::pair{&EditorPresenter::lastErrorChanged, Kind::LastError},
                                       std::pair{&EditorPresenter::validationChanged, Kind::Validation}})
        follow(signal, [this, kind] { m_banners->updateBanner(kind); });
    m_banners->setAreaWidth(width());
    connect(&m_presenter, &EditorPresenter::builderChanged, this, &CanvasArea::updateCapsule);
    place();
}

void CanvasArea::setCanvas(QWidget* canvas)
{
    delete m_canvas;
    m_canvas = canvas;
    m_canvas->setParent(this);
    m_canvas->lower();
    m_canvas->show();
    updateCapsule();
    place();
}

void CanvasArea::updateCapsule()
{
    FlowBuilderService* service = m_presenter.showsBuilderCapsule() ? m_presenter.flowBuilderService() : nullptr;
    if (m_capsule && (!service || &m_capsule->model().service() != service)) {
        // Its view state goes with it; the chat lives on in the screen.
        delete m_capsule;
        m_capsule = nullptr;
    }
    if (service && !m_capsule) {
        const FlowBuilderCapsuleView::Dependencies deps{
            .preferences = m_presenter.preferences(),
            .clock = m_presenter.uiClock(),
            .reduceMotion = m_presenter.reduceMotion(),
            .opener = m_presenter.opener(),
        };
        const QPointer<CanvasArea> self(this);
        m_capsule = new FlowBuilderCapsuleView(*service, m_presenter.canvasVM(), [self]() -> CanvasView* {
            auto* host = self ? qobject_cast<WorkflowCanvasView*>(self->m_canvas) : nullptr;
            return host ? host->canvasView() : nullptr;
        }, deps, this);
        m_capsule->show();
    }
    if (auto* host = qobject_cast<WorkflowCanvasView*>(m_canvas))
        host->setEmptyStateSuppressed(m_capsule != nullptr);
    place();
}

void CanvasArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_presenter.canvasVM().setViewSize(QSizeF(size()));
    m_banners->setAreaWidth(width());
    place();
}

void CanvasArea::place()
{
    m_canvas->setGeometry(rect());
    m_toolbar->adjustSize();
    m_toolbar->move(10, 10);
    m_indicators->adjustSize();
    m_indicators->move(width() - 10 - m_indicators->width(), 10);
    m_banners->adjustSize();
    // Below the chips where they reach down into the banners' row (the
    // queued events): a banner never covers what the chips say.
    QRect banners(QPoint((width() - m_banners->width()) / 2, 52), m_banners->size());
    if (m_indicators->isVisible() && banners.intersects(m_indicators->geometry()))
        banners.moveTop(m_indicators->geometry().bottom() + 1 + 8);
    m_banners->move(banners.topLeft());
    // Stacked as drawn: the capsule over the banners, the banners over the
    // chips, the chips over the toolbar.
    m_toolbar->raise();
    m_indicators->raise();
    m_banners->raise();
    if (m_capsule) {
        m_capsule->setGeometry(rect());
        m_capsule->raise();
    }
}

// --- inspector handle ---

InspectorHandle::InspectorHandle(EditorPresenter& presenter, QWidget* parent) : QWidget(parent), m_presenter(presenter)
{
    setFixedWidth(5);
    setCursor(Qt::SplitHCursor);
}

void InspectorHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.15f);
    painter.fillRect(QRect(2, 0, 1, height()), line);
}

void InspectorHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_lastX = event->globalPosition().x();
}

void InspectorHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_lastX)
        return;
    const double x = event->globalPosition().x();
    if (std::abs(x - *m_lastX) < 1)
        return;
    m_presenter.dragInspector(x - *m_lastX);
    m_lastX = x;
    emit dragged();
}

void InspectorHandle::mouseReleaseEvent(QMouseEvent*)
{
    m_lastX.reset();
}

// --- screen ---

ContentView::ContentView(Workflow& flow, AppRouter& router, HomeViewModel& homeVM,
                         EditorPresenter::Dependencies dependencies, OptionalService<IconController> icons, QWidget* parent)
    : QWidget(parent), m_presenter(std::make_unique<EditorPresenter>(flow, router, homeVM, std::move(dependencies)))
{
    m_header = new EditorHeaderBar(*m_presenter, icons);
    m_canvasArea = new CanvasArea(*m_presenter);
    auto* canvas = new WorkflowCanvasView(m_presenter->canvasVM(), m_presenter->workflowVM());
    // A flow opened before comes back at its camera; a new one is framed.
    if (m_presenter->preferences().contains(WorkflowUIState::key(flow.id()))) {
        const WorkflowUIState& layout = m_presenter->uiState();
        canvas->setStoredCamera(WorkflowCanvasView::StoredCamera{
            QPointF(layout.canvasOffsetX(), layout.canvasOffsetY()), layout.canvasScale()});
    }
    EditorPresenter* presenter = m_presenter.get();
    // Queued: the jump replaces this screen, canvas included, and the press
    // that asked for it is still being handled by the canvas.
    connect(
        canvas, &WorkflowCanvasView::jumpToFlowRequested, presenter,
        [presenter](const QUuid& flowID) { presenter->jumpToFlow(flowID); }, Qt::QueuedConnection);
    connect(canvas->canvasView(), &CanvasView::viewerTextCopied, &presenter->copyToasts(), &CopyToastManager::show);
    m_canvasArea->setCanvas(canvas);
    // The tour rings the Run button on its run step.
    setCoachAnchor(m_canvasArea->toolbar()->runButton(), CoachAnchorID::RunButton);
    m_handle = new InspectorHandle(*m_presenter);
    m_inspector = new QWidget;
    m_inspector->setAutoFillBackground(true);
    setCoachAnchor(m_inspector, CoachAnchorID::InspectorPane);
    auto* inspectorSlot = new QVBoxLayout(m_inspector);
    inspectorSlot->setContentsMargins(0, 0, 0, 0);
    inspectorSlot->setSpacing(0);
    EditorPresenter& p = *m_presenter;
    m_drawer = new ExecutionDrawerView(
        p.workflowVM(),
        DrawerBinding{[&p] { return p.isDrawerExpanded(); }, [&p](bool on) { p.setDrawerExpanded(on); },
                      [&p] { return p.drawerHeight(); }, [&p](double h) { p.setDrawerHeight(h); },
                      [&p] { return p.runListWidth(); }, [&p](double w) { p.setRunListWidth(w); },
                      [&p] { return p.openOnRun(); }, [&p](bool on) { p.setOpenOnRun(on); }},
        DrawerServices{p.copyToasts(), p.clipboard(), p.workflowVM().clock(), p.workflowVM().scheduler(), p.uiClock().now,
                       p.reduceMotion()});

    auto* line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    line->setBackgroundRole(QPalette::Mid);

    auto* editorRow = new QHBoxLayout;
    editorRow->setContentsMargins(0, 0, 0, 0);
    editorRow->setSpacing(0);
    editorRow->addWidget(m_canvasArea, 1);
    editorRow->addWidget(m_handle);
    editorRow->addWidget(m_inspector);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(line);
    column->addLayout(editorRow, 1);
    column->addWidget(m_drawer);

    connect(m_header, &EditorHeaderBar::shareRequested, this, &ContentView::shareFlow);
    connect(m_header, &EditorHeaderBar::exportRequested, this, &ContentView::exportFlowAsJSON);
    connect(m_header, &EditorHeaderBar::importRequested, this, &ContentView::importFlowFromJSON);
    connect(m_header, &EditorHeaderBar::deleteRequested, this, &ContentView::confirmDeleteFlow);
    connect(m_header, &EditorHeaderBar::settingsRequested, this, [this] {
        if (openSettings)
            openSettings();
    });
    connect(m_handle, &InspectorHandle::dragged, this, &ContentView::applySizes);
    connect(m_presenter.get(), &EditorPresenter::pendingEditsWanted, this, &ContentView::commitFocusedField);
    for (auto signal : {&EditorPresenter::drawerChanged, &EditorPresenter::drawerHeightChanged,
                        &EditorPresenter::runListWidthChanged, &EditorPresenter::openOnRunChanged})
        connect(m_presenter.get(), signal, m_drawer, &ExecutionDrawerView::refresh);
    setWindowTitle(flow.name());
    connect(&flow, &Workflow::nameChanged, this, [this, &flow] { setWindowTitle(flow.name()); });
    applyBackground();
    applySizes();
}

ContentView::~ContentView()
{
    leave();
    // The child widgets use the presenter's models (the canvas's previews
    // cancel their clears on the flow model's scheduler): they go while the
    // presenter, a member destroyed before the QWidget base deletes them,
    // still exists.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

void ContentView::setInspectorPanel(QWidget* panel)
{
    delete m_inspectorPanel;
    m_inspectorPanel = panel;
    if (panel)
        m_inspector->layout()->addWidget(panel);
}

void ContentView::leave()
{
    m_presenter->leave();
}

void ContentView::commitFocusedField()
{
    // One rule for every kind of field: each hands what was typed into it
    // over at the latest as the focus leaves it (most at each keystroke, a
    // number once it is whole). So the focus leaves the field and comes
    // back, and the user types on where they were. A field of a window
    // not active has handed its value over as the window lost the focus.
    QWidget* field = QApplication::focusWidget();
    if (!field || !isAncestorOf(field))
        return;
    field->clearFocus();
    if (field->isVisible())
        field->setFocus(Qt::OtherFocusReason);
}

QColor ContentView::opaqueBackground(bool dark)
{
    return dark ? QColor::fromRgbF(0.055f, 0.055f, 0.07f) : QColor::fromRgbF(0.94f, 0.94f, 0.95f);
}

void ContentView::applyBackground()
{
    // The Window colour set below is the editor's own: while it stands it no
    // longer tells which appearance is shown, so that is read from where the
    // palette comes from, the parent's or the application's.
    QPalette source = palette();
    if (m_background.isValid() && source.color(QPalette::Window) == m_background)
        source = parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
    const QColor background = opaqueBackground(paletteIsDark(source));
    m_background = background;
    for (QWidget* widget : {static_cast<QWidget*>(this), m_inspector, static_cast<QWidget*>(m_drawer),
                            m_canvasArea->canvas()}) {
        // Only the ground is the editor's own: a copy of the widget's whole
        // palette would hold every other colour of the appearance shown now
        // (text included) against the next switch.
        QPalette palette;
        palette.setResolveMask(0);
        palette.setColor(QPalette::Window, background);
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
}

void ContentView::applySizes()
{
    m_inspector->setFixedWidth(int(std::lround(m_presenter->inspectorWidth())));
    fitDrawer();
}

void ContentView::fitDrawer()
{
    // The drawer's content row never takes the canvas below its reserve.
    const int above = m_header->sizeHint().height() + 1 + m_drawer->headerHeight();
    m_drawer->setMaximumContentHeight(std::max(0.0, double(height() - above) - ExecutionDrawerView::kCanvasReserve));
}

void ContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitDrawer();
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_presenter->show();
    if (m_coachWiring)
        m_coachWiring->screenShown();
}

void ContentView::setCoachController(OptionalService<CoachTourController> controller, NotificationCenter& notifications)
{
    delete m_coachWiring;
    m_coachWiring = new CoachContentViewWiring(controller, m_presenter->workflowVM(), notifications, this);
    if (isVisible())
        m_coachWiring->screenShown();
}

void ContentView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_applyingBackground) {
        m_applyingBackground = true;
        applyBackground();
        m_applyingBackground = false;
        // The pieces that tone their text from their surroundings looked at
        // them while the new appearance was still reaching this screen (a
        // child can hear of it before the editor's ground changed above it),
        // so each looks again once it has settled, parents before children.
        if (!m_retonePending) {
            m_retonePending = true;
            QTimer::singleShot(0, this, [this] {
                m_retonePending = false;
                for (QWidget* widget : findChildren<QWidget*>()) {
                    QEvent change(QEvent::PaletteChange);
                    QCoreApplication::sendEvent(widget, &change);
                }
            });
        }
    }
}

void ContentView::showError(const QString& title, const QString& message)
{
    ModalDialog box(new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, this));
    box->setTextFormat(Qt::PlainText);
    box.exec();
}

void ContentView::shareFlow()
{
    if (auto shared = m_presenter->shareFlow(); !shared)
        showError(QStringLiteral("Share Error"), shared.error());
}

void ContentView::exportFlowAsJSON()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export as JSON"),
                                                      m_presenter->suggestedExportPath(),
                                                      QStringLiteral("JSON (*.json)"));
    if (path.isEmpty())
        return;
    if (auto written = m_presenter->exportFlow(path); !written)
        showError(QStringLiteral("Export Error"), written.error());
}

void ContentView::importFlowFromJSON()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import from JSON"),
                                                      EditorPresenter::fileDialogFolder(),
                                                      QStringLiteral("JSON (*.json)"));
    if (path.isEmpty())
        return;
    if (auto imported = m_presenter->importFlow(path); !imported)
        showError(QStringLiteral("Import Error"), imported.error());
}

void ContentView::confirmDeleteFlow()
{
    ModalDialog box(new QMessageBox(QMessageBox::Warning, QStringLiteral("Delete Workflow?"),
                                    m_presenter->deleteConfirmationMessage(), QMessageBox::NoButton, this));
    box->setTextFormat(Qt::PlainText);
    QPushButton* remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // A screen replaced while the question was open took the box with it.
    if (!box.exec() || box->clickedButton() != remove)
        return;
    // On success the router goes home and this screen is replaced once this
    // slot has returned.
    if (auto deleted = m_presenter->deleteFlow(); !deleted)
        showError(QStringLiteral("Delete Error"), QStringLiteral("The flow could not be deleted: ") + deleted.error());
}
