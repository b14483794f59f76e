#include "app/mainwindow.h"

#include "ai/aiprovidermanager.h"
#include "ai/aiservicefactory.h"
#include "platform/reducemotionprovider.h"

#include "app/ferrowispsapp.h"
#include "app/appservices.h"
#include "ui/editorscreen/contentview.h"
#include "app/messageboxconfirmation.h"
#include "triggers/triggercoordinator.h"
#include "ui/editor/triggerarming.h"
#include "ui/editor/workflowviewmodel.h"
#include "ai/aiprovidermanager.h"
#include "ui/inspector/inspectorservices.h"
#include "ui/inspector/nodeinspectorview.h"
#include "model/docsserver.h"
#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "ui/common/approuter.h"
#include "ui/common/copytoastmanager.h"
#include "ui/common/helppageopening.h"
#include "ui/common/onboardingmanager.h"
#include "ui/coach/coachoverlay.h"
#include "ui/coach/coachtourcontroller.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/nodecardlayer.h"
#include "ui/common/confettioverlay.h"
#include "ui/common/modaldialog.h"
#include "ui/common/updateavailability.h"
#include "ui/common/updater.h"
#include "ui/common/brandlogo.h"
#include "ui/library/homeview.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/updatepill.h"
#include "ui/sidebar/nodetypesidebarview.h"
#include "ui/sidebar/workflowsidebarview.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {
// Start-up milestones, off unless asked for (the start-up benchmark does).
Q_LOGGING_CATEGORY(lcStartup, "com.ferrowisps.app.startup", QtWarningMsg)
}  // namespace

MainWindow::MainWindow(FerrowispsApp& app, QWidget* parent)
    : QMainWindow(parent), m_app(app), m_splitter(new QSplitter(Qt::Horizontal)),
      m_sidebarStack(new QStackedWidget), m_detailStack(new QStackedWidget), m_problem(new QLabel)
{
    setWindowTitle(QStringLiteral("Ferrowisps"));
    // A screen smaller than the ideal size (or one at a large scale) shows
    // the whole window: its bottom holds the tour card's buttons. The
    // minimum yields to a screen smaller than it.
    m_firstSize = firstSize(screen() ? screen()->availableGeometry() : QRect());
    setMinimumSize(QSize(minimumWidth, minimumHeight).boundedTo(m_firstSize));
    resize(m_firstSize);

    auto* pill = new UpdatePill(app.updateState(), app.makeChecker(), QCoreApplication::applicationVersion(),
                                [&app] { app.updater().install(); });
    auto* library = new HomeView(LibraryEnvironment{app.homeVM(), app.reduceMotion(), app.services().uiClock(),
                                                    app.flowFileHandoff(), app.services().reads(),
                                                    app.services().notifications(), app.services().imports()},
                                 app.services().types(), app.router(), pill, new BrandLogo(app.icons(), 18));
    library->openSettings = [&app] { app.openSettings(); };
    // The tour's hold on the library: a change in the number of flows, and
    // the demo flow of its first step's "Show me how".
    library->tourEvaluate = [&app] { app.coach().evaluate(&app.homeVM(), nullptr); };
    m_confetti = new ConfettiOverlay(app.services().uiClock(), app.reduceMotion(), library);
    connect(library, &HomeView::confettiRequested, m_confetti,
            [this, library](int trigger) { m_confetti->setTrigger(trigger, library->confettiPalette()); });
    m_library = library;
    AppServices& services = app.services();
    m_librarySidebar = new WorkflowSidebarView({app.homeVM(), app.router(), services.runs(), app.updateState(),
                                                app.reduceMotion(), app.services().uiClock(), services.clock()});
    // One palette for the window's life: its search and folds stay while
    // flows are switched and reset when the library shows.
    m_paletteSidebar = new NodeTypeSidebarView({app.router(), app.homeVM(), services.types(), services.runs(),
                                                app.updateState(), app.reduceMotion(), app.services().uiClock()});
    m_sidebarStack->addWidget(m_librarySidebar);
    m_sidebarStack->addWidget(m_paletteSidebar);
    m_sidebarStack->setMinimumWidth(sidebarMinimum);
    m_sidebarStack->setMaximumWidth(sidebarMaximum);
    // A shade apart from the content, following light and dark.
    m_sidebarStack->setAutoFillBackground(true);
    m_sidebarStack->setBackgroundRole(QPalette::AlternateBase);
    m_detailStack->addWidget(m_library);

    m_splitter->addWidget(m_sidebarStack);
    m_splitter->addWidget(m_detailStack);
    m_splitter->setCollapsible(0, false);
    m_splitter->setCollapsible(1, false);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({sidebarIdeal, minimumWidth - sidebarIdeal});
    m_splitter->setHandleWidth(1);

    m_problem->setWordWrap(true);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setContentsMargins(16, 8, 16, 8);
    m_problem->setStyleSheet(QStringLiteral("QLabel { background: #B3261E; color: white; }"));
    m_problem->hide();

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_problem);
    layout->addWidget(m_splitter, 1);
    setCentralWidget(central);
    new CopyToastOverlay(app.services().copyToasts(), central);
    // "Show me how" on a card reaches whoever performs the step: the library
    // for the first, the open flow's editor for the others, of this window
    // (the sender) only.
    m_coachOverlay = new CoachOverlay(central, {app.coach(), app.services().uiClock(), app.reduceMotion()},
                                      [this, &notifications = app.services().notifications()](CoachStep step) {
                                          notifications.post(OnboardingNotifications::coachShowMeHowRequested,
                                                             static_cast<const QWidget*>(this),
                                                             {{OnboardingNotifications::coachStepKey,
                                                               coachStepRawValue(step)}});
                                      },
                                      this);
    // The step cards stand clear of the open flow's nodes, which the tour's
    // steps talk about.
    m_coachOverlay->setAvoidedAreas([this, central] {
        QList<QRectF> areas;
        CanvasView* canvas = m_editor && m_editor->isVisible() ? m_editor->findChild<CanvasView*>() : nullptr;
        if (!canvas || !canvas->isVisible())
            return areas;
        for (const NodeCardLayer* card : canvas->sceneSync().nodeCardLayers()) {
            if (!card->isVisible())
                continue;
            const QRect inView = canvas->mapFromScene(card->sceneBoundingRect()).boundingRect();
            areas.append(QRectF(canvas->viewport()->mapTo(central, inView.topLeft()), inView.size()));
        }
        return areas;
    });

    connect(&app.router(), &AppRouter::selectedWorkflowChanged, this, &MainWindow::showSelection);
    connect(&app.homeVM(), &HomeViewModel::isLoadingChanged, this, [this, &app](bool loading) {
        if (!loading && !m_libraryShown) {
            m_libraryShown = true;
            qCDebug(lcStartup) << "Library shown:" << app.homeVM().workflowCount() << "flows";
        }
    });
    connect(&app, &FerrowispsApp::databaseProblemChanged, this, &MainWindow::showStoreProblems);
    connect(&app.services().coordinator(), &TriggerCoordinator::runRecordingProblemChanged, this,
            &MainWindow::showStoreProblems);
    showStoreProblems();

    buildMenus();
    showSelection(app.router().selectedWorkflow());
}

QWidget* MainWindow::sidebar() const
{
    return m_sidebarStack->currentWidget();
}

QWidget* MainWindow::detail() const
{
    return m_detailStack->currentWidget();
}

void MainWindow::showStoreProblems()
{
    QStringList problems;
    if (const QString flows = m_app.databaseProblem(); !flows.isEmpty())
        problems << QStringLiteral("Your flows cannot be stored right now: ") + flows;
    if (const auto runs = m_app.services().coordinator().runRecordingProblem())
        problems << QStringLiteral("Runs are not being stored, so webhook requests are refused until they can be: ")
                        + *runs;
    showProblem(problems.join(u'\n'));
}

void MainWindow::showProblem(const QString& text)
{
    m_problem->setText(text);
    m_problem->setVisible(!text.isEmpty());
}

MainWindow::~MainWindow()
{
    closeEditor();
    // The screens use the members of this window, which go before its
    // children would.
    for (const QPointer<ContentView>& editor : std::as_const(m_closedEditors))
        delete editor.data();
}

std::optional<QString> MainWindow::storeOpenFlow()
{
    return m_editor ? m_editor->presenter().storeNow() : std::nullopt;
}

WorkflowViewModel* MainWindow::flowModel() const
{
    return m_editor ? &m_editor->presenter().workflowVM() : nullptr;
}

void MainWindow::closeEditor()
{
    if (!m_editor)
        return;
    // The old screen saves its flow and stores its camera before the next
    // one is built.
    m_editor->leave();
    m_detailStack->removeWidget(m_editor);
    // Deleted after this turn, not now: the screen may be closed from a slot
    // of one of its own widgets (Delete Flow in its menu, Back, a jump to a
    // called flow), whose frames still use it and the widgets it owns.
    m_editor->hide();
    m_editor->deleteLater();
    m_closedEditors.removeIf([](const QPointer<ContentView>& editor) { return editor.isNull(); });
    m_closedEditors.append(m_editor);
    m_editor = nullptr;
}

void MainWindow::showSelection(Workflow* flow)
{
    closeEditor();
    if (flow) {
        // A new screen for every flow opened.
        if (!m_arming)
            m_arming = std::make_unique<CoordinatorArming>(m_app.services().coordinator());
        if (!m_confirmation)
            m_confirmation = std::make_unique<MessageBoxConfirmation>(this);
        AppServices& services = m_app.services();
        EditorPresenter::Dependencies deps{
            .coordinator = services.coordinator(),
            .webhooks = services.webhooks(),
            .fileWatches = services.fileWatches(),
            .scheduler = services.scheduler(),
            .database = services.database(),
            .unstored = services.unstoredEdits(),
            .preferences = services.preferences(),
            .handoff = m_app.flowFileHandoff(),
            .copyToasts = services.copyToasts(),
            .clipboard = m_clipboard,
            .imports = services.imports(),
            .reads = services.reads(),
            .opener = m_opener,
            .reduceMotion = m_app.reduceMotion(),
            // The monotonic clock on the application's scheduler.
            .uiClock = UiClock{services.uiClock().now, &services.scheduler()},
            .model = services.editorModel(),
            // The application's provider list (in a test run the session's
            // own, empty until the settings add one).
            .aiProviders = m_app.providers(),
            // The builder's clients read the provider's key from the keychain
            // and send through the root's HTTP client, which a quit cancels.
            .builderClients =
                [http = services.http()](const AIProviderConfig& record, std::stop_token stop) {
                    return makeKeychainAIService(record, std::move(stop), nullptr, http);
                },
        };
        deps.model.triggers = m_arming.get();
        deps.model.confirmations = m_confirmation.get();
        m_editor = new ContentView(*flow, m_app.router(), m_app.homeVM(), deps, &m_app.icons());
        m_editor->openSettings = [&app = m_app] { app.openSettings(); };
        m_editor->setCoachController(&m_app.coach(), services.notifications());
        if (!m_inspectorServices) {
            m_inspectorServices = std::make_unique<InspectorServices>(InspectorServices::Dependencies{
                .preferences = services.preferences(),
                .database = services.database(),
                .clipboard = m_clipboard,
                .copyToasts = services.copyToasts(),
                .opener = m_opener,
                .docs = services.docs(),
                .reads = services.reads(),
                .flowWrites = services.flowWrites(),
                .flowList = services.flowList(),
                .providers = &m_app.providers(),
                // The desktop's own: the file dialog, BlueZ, the permission
                // facts, the application folders and the process table.
                .paths = std::make_shared<FileDialogPathChooser>(),
                .bluetooth = std::make_shared<SystemBluetoothSnapshot>(),
                .permissions = std::make_shared<SystemPermissionProber>(),
                .applicationFolders = defaultApplicationFolders(),
                .runningApps = systemRunningApps,
                .now = [clock = &services.clock()] { return clock->now(); },
                .motion = FoldMotion{m_app.services().uiClock(), m_app.reduceMotion()},
                .webhookInterfaces = WebhookUsage::systemInterfaces,
                .webhooks = &services.webhooks(),
            });
        }
        EditorPresenter& presenter = m_editor->presenter();
        // Opening another flow replaces this screen and its inspector: it
        // runs after the click that asked for it has returned.
        m_editor->setInspectorPanel(new NodeInspectorView(
            presenter.workflowVM(), presenter.uiState(),
            [&presenter](const QUuid& flowID) {
                QMetaObject::invokeMethod(&presenter, [&presenter, flowID] { presenter.openFlow(flowID); },
                                          Qt::QueuedConnection);
            },
            *m_inspectorServices));
        m_detailStack->addWidget(m_editor);
        m_detailStack->setCurrentWidget(m_editor);
        // The screen is this window's detail from now on, whether or not the
        // window is on screen yet: the coordinator runs the flow through it.
        m_editor->presenter().show();
        m_sidebarStack->setCurrentWidget(m_paletteSidebar);
        setWindowTitle(flow->name() + QStringLiteral(" — Ferrowisps"));
        connect(flow, &Workflow::nameChanged, m_editor, [this, flow] {
            setWindowTitle(flow->name() + QStringLiteral(" — Ferrowisps"));
        });
    } else {
        m_detailStack->setCurrentWidget(m_library);
        m_sidebarStack->setCurrentWidget(m_librarySidebar);
        setWindowTitle(QStringLiteral("Ferrowisps"));
    }
    if (m_backToHome)
        m_backToHome->setEnabled(flow != nullptr);
    m_coachOverlay->setOpenFlow(flow);
}

void MainWindow::buildMenus()
{
    FerrowispsApp& app = m_app;
    QMenu* appMenu = menuBar()->addMenu(QStringLiteral("&Ferrowisps"));
    appMenu->addAction(QStringLiteral("About Ferrowisps"), this, [this] {
        QMessageBox::about(this, QStringLiteral("About Ferrowisps"),
                           QStringLiteral("Ferrowisps %1\nDesktop automation: flows of nodes started by triggers.")
                               .arg(QCoreApplication::applicationVersion()));
    });
    m_checkForUpdates = appMenu->addAction(QStringLiteral("Check for Updates..."), &app.updater(), &Updater::checkForUpdates);
    m_checkForUpdates->setEnabled(app.updater().canCheckForUpdates());
    connect(&app.updater(), &Updater::canCheckForUpdatesChanged, m_checkForUpdates, &QAction::setEnabled);
    appMenu->addAction(QStringLiteral("Release Notes"), this, [&app] {
        QDesktopServices::openUrl(QUrl(FerrowispsApp::releaseNotesURL(app.preferences())));
    });
    appMenu->addSeparator();
    QAction* settings = appMenu->addAction(QStringLiteral("Settings…"), &app, &FerrowispsApp::openSettings);
    settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    appMenu->addSeparator();
    QAction* newWindow = appMenu->addAction(QStringLiteral("New Window"), this, [&app] {
        app.newMainWindow()->show();
    });
    newWindow->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+N")));
    QAction* close = appMenu->addAction(QStringLiteral("Close Window"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);
    // Asks while an edit is not stored, as every way out does.
    QAction* quit = appMenu->addAction(QStringLiteral("Quit Ferrowisps"), this, [this] { m_app.requestQuit(this); });
    quit->setShortcut(QKeySequence::Quit);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QAction* sidebarToggle = view->addAction(QStringLiteral("Show Sidebar"));
    sidebarToggle->setCheckable(true);
    sidebarToggle->setChecked(true);
    sidebarToggle->setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    connect(sidebarToggle, &QAction::toggled, m_sidebarStack, &QWidget::setVisible);
    view->addSeparator();
    m_backToHome = view->addAction(QStringLiteral("Back to Home"), &app.router(), &AppRouter::goHome);
    m_backToHome->setShortcut(QKeySequence(QStringLiteral("Ctrl+[")));
    m_backToHome->setEnabled(app.router().selectedWorkflow() != nullptr);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* docs = help->addAction(QStringLiteral("Open Documentation"), this, [this, &app] {
        openHelpPage(app.services().docs().baseURL(), m_opener, app.services().reads(), this);
    });
    // Under X11 the "?" typed with Shift arrives as Ctrl+? (Shift is spent on
    // the symbol), never as Ctrl+Shift+?: the second sequence is the one that
    // matches there; the menu shows the first.
    docs->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Shift+?")), QKeySequence(QStringLiteral("Ctrl+?"))});
    help->addAction(QStringLiteral("Node Reference"), this, [this, &app] {
        openHelpPage(app.services().docs().pageURL(QStringLiteral("nodes/triggers/index.html")), m_opener,
                     app.services().reads(), this);
    });
    help->addSeparator();
    help->addAction(QStringLiteral("Join the Community on Discord"), this,
                    [&app] { QDesktopServices::openUrl(QUrl(FerrowispsApp::communityURL(app.preferences()))); });
    help->addSeparator();
    help->addAction(QStringLiteral("Show Welcome"), this, [&app] {
        app.onboarding().setReplayRequested(true);
        app.services().notifications().post(OnboardingNotifications::replayRequested);
    });

    connect(&app.updater(), &Updater::checkFinished, this, [this, &app](Updater::CheckOutcome outcome) {
        if (!isActiveWindow() && app.mainWindows().size() > 1)
            return;
        // Made with new: a window closed while the box is open takes it along.
        ModalDialog box(new QMessageBox(this));
        box->setWindowTitle(QStringLiteral("Check for Updates"));
        box->setTextFormat(Qt::PlainText);
        switch (outcome) {
        case Updater::CheckOutcome::UpdateAvailable: {
            box->setIcon(QMessageBox::Information);
            box->setText(QStringLiteral("Ferrowisps %1 is available.").arg(app.updateState().availableVersion().value_or(QString())));
            box->setInformativeText(QStringLiteral("You have %1. Updates are never installed by the application: open "
                                                  "the release page to get the new version.")
                                       .arg(QCoreApplication::applicationVersion()));
            QPushButton* open = box->addButton(QStringLiteral("Open Release Page"), QMessageBox::AcceptRole);
            box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
            if (box.exec() && box->clickedButton() == static_cast<QAbstractButton*>(open))
                app.updater().install();
            return;
        }
        case Updater::CheckOutcome::UpToDate:
            box->setIcon(QMessageBox::Information);
            box->setText(QStringLiteral("Ferrowisps %1 is the newest version.").arg(QCoreApplication::applicationVersion()));
            break;
        case Updater::CheckOutcome::Failed:
            box->setIcon(QMessageBox::Warning);
            box->setText(QStringLiteral("The update feed could not be read."));
            box->setInformativeText(QStringLiteral("Check the network connection and the update feed address."));
            break;
        case Updater::CheckOutcome::NoFeed:
            box->setIcon(QMessageBox::Information);
            box->setText(QStringLiteral("No update feed is set."));
            box->setInformativeText(QStringLiteral("Set the preference “updateFeedURL” to an http(s) address to "
                                                  "hear about new versions."));
            break;
        }
        box.exec();
    });
}

QSize MainWindow::firstSize(const QRect& available)
{
    if (available.isEmpty())
        return {idealWidth, idealHeight};
    return available.size().boundedTo(QSize(idealWidth, idealHeight));
}

QRect MainWindow::fittedFrame(const QRect& available, const QMargins& frame, const QRect& placed)
{
    if (available.isEmpty())
        return placed;
    QRect fitted(placed.topLeft(), firstSize(available.marginsRemoved(frame)).grownBy(frame));
    fitted.moveLeft(std::max(available.left(), std::min(fitted.left(), available.right() + 1 - fitted.width())));
    fitted.moveTop(std::max(available.top(), std::min(fitted.top(), available.bottom() + 1 - fitted.height())));
    return fitted;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Closing the last window quits when nothing keeps the application (no
    // tray, no agents): asked as every way out is.
    const QList<MainWindow*> windows = m_app.mainWindows();
    const bool last = std::none_of(windows.begin(), windows.end(),
                                   [this](MainWindow* other) { return other != this && other->isVisible(); });
    if (last && QApplication::quitOnLastWindowClosed() && !m_app.mayQuit(this)) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        fitFrameToScreen();
        m_app.mainWindowAppeared(this);
    }
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    fitFrameToScreen();
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    fitFrameToScreen();
}

void MainWindow::fitFrameToScreen()
{
    if (!m_fitsFrame || !m_appeared)
        return;
    // Someone sized the window: it stays as they made it.
    if (size() != m_firstSize || isMaximized() || isFullScreen()) {
        m_fitsFrame = false;
        return;
    }
    if (!windowHandle() || !screen())
        return;
    // Under some window managers the frame is not known at the first show:
    // it is fitted when a later move or resize reports it.
    const QMargins frame = windowHandle()->frameMargins();
    if (frame.isNull())
        return;
    m_fitsFrame = false;
    const QRect fitted = fittedFrame(screen()->availableGeometry(), frame, frameGeometry());
    const QSize size = fitted.marginsRemoved(frame).size();
    if (size != this->size()) {
        setMinimumSize(minimumSize().boundedTo(size));
        m_firstSize = size;
        resize(size);
    }
    if (fitted.topLeft() != frameGeometry().topLeft())
        move(fitted.topLeft());
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    QMainWindow::paintEvent(event);
    if (!m_painted) {
        m_painted = true;
        qCDebug(lcStartup) << "First paint";
        // What the first frame did not need, once it is on screen.
        QMetaObject::invokeMethod(this, [this] {
            m_app.firstFrameDrawn();
            m_paletteSidebar->prepare();
        }, Qt::QueuedConnection);
    }
}
