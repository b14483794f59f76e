#include "app/ferrowispsapp.h"
#include "platform/mainthreadcall.h"

#include "triggers/webhookserver.h"

#include "triggers/filewatchhub.h"
#include "triggers/triggercoordinator.h"

#include "ai/aiprovidermanager.h"
#include "app/appdelegate.h"
#include "app/appservices.h"
#include "app/desktopintegration.h"
#include "app/helppagesserver.h"
#include "app/mainwindow.h"
#include "app/startupregistration.h"
#include "mcp/mcpaccessroutine.h"
#include "mcp/mcpclientconfig.h"
#include "mcp/mcpserver.h"
#include "mcp/mcptokenstore.h"
#include "nodes/files/pdfpageimagestore.h"
#include "platform/backgroundqueue.h"
#include "platform/appdatadirectory.h"
#include "platform/colorschemeprovider.h"
#include "platform/keepawakemanager.h"
#include "platform/notificationcenter.h"
#include "platform/photoscratchstore.h"
#include "platform/preferences.h"
#include "platform/timeoutscheduling.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/keychainstrings.h"
#include "store/workflowsharer.h"
#include "store/workflowstore.h"
#include "store/unstorededits.h"
#include "ui/canvas/connectionshapelayer.h"
#include "ui/coach/coachtourcontroller.h"
#include "ui/common/appearance.h"
#include "ui/common/approuter.h"
#include "ui/common/glasscard.h"
#include "ui/common/keyboardfocusring.h"
#include "ui/common/windowkeys.h"
#include "ui/common/onboardingmanager.h"
#include "ui/common/updateavailability.h"
#include "ui/common/updater.h"
#include "ui/common/updatefeedfetcher.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/libraryarming.h"
#include "model/workflow.h"
#include "platform/reducemotionprovider.h"
#include "ui/menubar/menubarpopovermodel.h"
#include "ui/menubar/statusitemcontroller.h"
#include "ui/menubar/trayicon.h"
#include "ui/common/clipboardwriter.h"
#include "ui/common/modaldialog.h"
#include "ui/settings/settingsview.h"

#include "model/workflow.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcApp, "com.ferrowisps.app.app")

// A test run keeps its AI providers and their keys for the session only:
// nothing it does reaches the user's keyring.
class SessionProviderConfigStore final : public ProviderConfigStore {
public:
    std::expected<std::optional<QByteArray>, Error> load() const override { return m_document; }
    std::expected<void, Error> save(const QByteArray& document) override
    {
        m_document = document;
        return {};
    }

private:
    std::optional<QByteArray> m_document;
};

class SessionCredentialStore final : public CredentialStore {
public:
    // Read and written on the read pool as well as the main thread.
    std::expected<QString, SecretError> readSecret(const QString& key) const override
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_secrets.constFind(key);
        if (it == m_secrets.cend())
            return std::unexpected(SecretError::notFound());
        return *it;
    }
    std::expected<void, SecretError> writeSecret(const QString& key, const QString& value) override
    {
        std::lock_guard lock(m_mutex);
        m_secrets.insert(key, value);
        return {};
    }
    std::expected<void, SecretError> removeSecret(const QString& key) override
    {
        std::lock_guard lock(m_mutex);
        m_secrets.remove(key);
        return {};
    }

private:
    mutable std::mutex m_mutex;
    QHash<QString, QString> m_secrets;
};

// The quit's question while an edit is not stored.
bool askQuitAnywayInBox(const QString& unsaved, QWidget* over)
{
    // Made with new: the window may close while the question is open.
    ModalDialog<QMessageBox> box(new QMessageBox(over));
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(QStringLiteral("Quit Ferrowisps"));
    box->setText(unsaved);
    box->setInformativeText(QStringLiteral("If you quit now, these changes are lost."));
    QPushButton* stay = box->addButton(QStringLiteral("Don\u2019t Quit"), QMessageBox::RejectRole);
    box->addButton(QStringLiteral("Quit Anyway"), QMessageBox::DestructiveRole);
    box->setDefaultButton(stay);
    const auto answer = box.exec();
    return answer && box->clickedButton() != static_cast<QAbstractButton*>(stay);
}

SystemClipboardWriter& systemClipboard()
{
    static SystemClipboardWriter clipboard;
    return clipboard;
}

}  // namespace

Preferences& FerrowispsApp::preferences() const
{
    return m_services->preferences();
}

FerrowispsApp::FerrowispsApp(Options options, QObject* parent)
    : QObject(parent), m_options(options)
{
    // Follows the desktop portal; the palette as the desktop gave it at start
    // answers where no portal does.
    const bool paletteDark = paletteIsDark(QGuiApplication::palette());
    m_colorScheme = std::make_unique<PortalColorSchemeProvider>([paletteDark] { return paletteDark; });
    m_services = std::make_unique<AppServices>(AppServices::Options{
        .testRun = m_options.testRun,
        .scheduler = std::make_unique<QtTimeoutScheduler>(),
        .colorScheme = *m_colorScheme,
    });
    m_handoff = std::make_unique<SystemFlowFileHandoff>();

    // In the order the windows depend on them.
    m_delegate = std::make_unique<AppDelegate>(m_services->imports());
    m_router = std::make_unique<AppRouter>();
    m_reduceMotion = std::make_unique<PortalReduceMotionProvider>();
    // Reduce Motion stills the connections' moving dashes on every canvas.
    setConnectionDashesMoving(!m_reduceMotion->reduceMotion());
    QObject::connect(m_reduceMotion.get(), &ReduceMotionProvider::reduceMotionChanged,
                     [](bool reduce) { setConnectionDashesMoving(!reduce); });
    m_libraryArming = std::make_unique<CoordinatorLibraryArming>(m_services->coordinator(), &m_services->webhooks(),
                                                                &m_services->fileWatches());
    m_homeVM = std::make_unique<HomeViewModel>(HomeViewModel::Dependencies{
        m_services->store(), m_services->flowWrites(), m_services->flowList(), m_services->executions(), m_services->runs(), m_services->preferences(),
        *m_libraryArming, m_services->uiClock(), m_services->types(), m_services->clock(), m_services->notifications(),
        m_services->imports(), m_services->liveFlows()});
    // A webhook's port taken or freed changes which flows watch.
    connect(&m_services->webhooks(), &WebhookServer::listenerChanged, m_homeVM.get(),
            &HomeViewModel::watchingChanged);
    // So does a folder watcher that cannot watch, or can again.
    connect(&m_services->fileWatches(), &FileWatchHub::problemsChanged, m_homeVM.get(),
            &HomeViewModel::watchingChanged);
    // A loop pause switches off the coordinator's armed copy; the library's
    // flow (the one every editor shows) goes off with it, so its status and
    // the watching count change at once, not at the next reload.
    connect(&m_services->coordinator(), &TriggerCoordinator::workflowPausedForLoop, m_homeVM.get(),
            [home = m_homeVM.get()](const QUuid& id) {
                if (Workflow* flow = home->workflow(id))
                    flow->setEnabled(false);
            });
    // A reload never replaces or frees the flow an editor has open.
    m_homeVM->editorFlowID = [router = m_router.get()]() -> std::optional<QUuid> {
        if (const Workflow* open = router->selectedWorkflow())
            return open->id();
        return std::nullopt;
    };
    m_onboarding = std::make_unique<OnboardingManager>(m_services->preferences());
    m_coach = std::make_unique<CoachTourController>(*m_onboarding, m_services->scheduler(), m_services->notifications());
    m_appearance = std::make_unique<AppearanceController>(m_services->preferences(), *m_colorScheme);
    m_icons = std::make_unique<IconController>(m_services->preferences(), *m_colorScheme);
    // Quit and Close Window answer in every window, and Tab shows where the
    // keys go on every control.
    m_windowKeys = std::make_unique<WindowKeys>(*qApp, [this] { requestQuit(); });
    askToQuitAnyway = askQuitAnywayInBox;
    m_focusRing = std::make_unique<KeyboardFocusRing>(*qApp);
    m_updateState = std::make_unique<AmbientUpdateState>();
    m_checker = makeChecker();
    m_updater = std::make_unique<Updater>(
        m_services->preferences(), makeChecker(), *m_updateState,
        UpdateAvailabilityChecker::feedURLFromSetting(m_services->preferences().stringValue(PreferenceKeys::updateFeedURL))
            .has_value(),
        QUrl(releaseNotesURL(m_services->preferences())), [](const QUrl& url) { QDesktopServices::openUrl(url); });

    // A test run registers no login item: it would start the application
    // with the user's session.
    std::function<void(bool)> loginItem = [](bool) {};
    if (!m_options.testRun)
        loginItem = [](bool enabled) { updateMCPLoginItem(enabled); };
    m_access = std::make_unique<MCPAccessRoutine>(m_services->preferences(), m_services->mcp(), loginItem);
    if (m_options.testRun)
        m_credentials = std::make_unique<SessionCredentialStore>();
    else
        m_credentials = std::make_unique<KeychainCredentialStore>();
    // Closing the last window keeps the application while agents may need
    // it; the choice is read again whenever access changes.
    connect(&m_services->preferences(), &Preferences::changed, this, [this](const QString& key) {
        if (key == PreferenceKeys::mcpAgentRunsEnabled)
            updateQuitOnLastWindowClosed();
    });

    connect(m_homeVM.get(), &HomeViewModel::isLoadingChanged, this, [this](bool loading) {
        // The tour decides once per process, when the first library load ends.
        if (loading || m_didEvaluateAutoShow)
            return;
        m_didEvaluateAutoShow = true;
        if (m_coach->evaluateAutoShow())
            m_coach->start();
    });
    NotificationCenter::defaultCenter().addObserver(Notifications::openSettings, this,
                                                    [this](const Notification&) { openSettings(); });
    NotificationCenter::defaultCenter().addObserver(OnboardingNotifications::replayRequested, this,
                                                    [this](const Notification&) {
                                                        if (m_windows.isEmpty())
                                                            return;
                                                        m_coach->setActiveWorkflowID(std::nullopt);
                                                        m_onboarding->setReplayRequested(false);
                                                        m_coach->setCurrent(CoachState::Welcome);
                                                    });
    connect(qApp, &QCoreApplication::aboutToQuit, this, &FerrowispsApp::runTerminationSteps);
}

FerrowispsApp::~FerrowispsApp()
{
    // Before anything waits: no request waits for its server, nothing new
    // is accepted, and what was accepted is on its way to be stored (done
    // already when the application quit through its event loop).
    m_services->beginQuit();
    // No read or write may outlive what it uses (the provider manager
    // below all).
    m_services->reads().close();
    m_services->flowWrites().close();
    m_services->historyReads().close();
    for (const QPointer<MainWindow>& window : m_windows)
        delete window.data();
    // What the windows' editors handed over as they went (trigger events
    // they held, to run headless) is taken up now, with no further turn of
    // the event loop: the services below then wait for those runs too.
    runQueuedMainThreadWork();
}

TimeoutScheduling& FerrowispsApp::scheduler() const
{
    return m_services->scheduler();
}

AmbientUpdateState& FerrowispsApp::updateState() const
{
    return *m_updateState;
}

std::unique_ptr<UpdateAvailabilityChecker> FerrowispsApp::makeChecker() const
{
    auto fetcher = std::make_shared<HttpFeedFetcher>(m_services->http(), m_services->reads());
    Preferences* preferences = &m_services->preferences();
    auto checker = std::make_unique<UpdateAvailabilityChecker>(
        UpdateAvailabilityChecker::feedURLFromSetting(m_services->preferences().stringValue(PreferenceKeys::updateFeedURL)),
        QCoreApplication::applicationVersion(), fetcher, scheduler(),
        [preferences] { return Updater::automaticChecksEnabled(*preferences); }, updateState());
    checker->setTestRun(m_options.testRun);
    return checker;
}

QString FerrowispsApp::releaseNotesURL(const Preferences& preferences)
{
    QString site = preferences.stringValue(PreferenceKeys::productWebsiteURL, QStringLiteral("https://ferrowisps.app"));
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site + QStringLiteral("/releases.html");
}

QString FerrowispsApp::communityURL(const Preferences& preferences)
{
    return preferences.stringValue(PreferenceKeys::communityInviteURL, QStringLiteral("https://discord.gg/ferrowisps"));
}

void FerrowispsApp::start()
{
    m_installedProviders = registerStartupServices(m_services->executors(), m_options.testRun);

    if (m_options.testRun)
        return;

    const quint16 port = HelpPagesServer::configuredPort(m_services->preferences().value(PreferenceKeys::docsServerPort));
    m_helpServer = std::make_unique<HelpPagesServer>(HelpPagesServer::defaultDocsRoot(), scheduler(),
                                                     m_services->docs());
    m_helpServer->start(port);

    // The launcher entry, the flow file type and the icon are written once the
    // window has drawn (at once when starting without one): the first frame
    // does not need them.
    m_desktopRegistrationPending = true;
    if (m_options.hidden)
        QTimer::singleShot(0, this, &FerrowispsApp::registerWithDesktop);
    // Outside assistants reach flows through the loopback MCP endpoint when
    // the user turned agent access on.
    m_access->applyNow();
    updateQuitOnLastWindowClosed();
    // This session's rendered PDF page images go when it ends.
    addTerminationStep([] { PDFPageImageStore::purgeAll(); });
    // Photo scratch copies older than a day, left by an earlier session.
    m_services->reads().start(
        [] { PhotoScratchStore::purgeScratchFiles(86400, QDateTime::currentDateTimeUtc()); });
    setUpDatabaseThenArm();
    // The status item once the event loop runs, as launching finishes.
    QTimer::singleShot(0, this, [this] { installStatusItem(makeSystemTrayIcon()); });
}

void FerrowispsApp::setUpDatabaseThenArm()
{
    DatabaseManager* database = &m_services->database();
    ExecutionStore* executions = &m_services->executions();
    const QDateTime now = m_services->clock().now();
    struct SetUp {
        QString problem;
        std::expected<QStringList, QString> restored;
    };
    m_services->reads().run(
        this,
        [database, executions, now] {
            SetUp done;
            auto ready = database->setup();
            if (!ready) {
                done.problem = ready.error().errorDescription();
                return done;
            }
            qCInfo(lcApp).noquote() << "Database ready:" << database->path();
            // Before any trigger is armed, so only runs of an earlier process
            // are taken for interrupted: they stay "running" no longer.
            if (auto ended = executions->endInterruptedRuns(now); !ended)
                qCWarning(lcApp).noquote() << "Runs left running by an earlier session could not be ended:"
                                           << ended.error().errorDescription();
            else if (*ended > 0)
                qCInfo(lcApp).noquote() << *ended << "runs left running by an earlier session ended as interrupted";
            // Before the flows are armed: they run as the user last had them.
            WorkflowStore store(*database);
            done.restored = UnstoredEdits::restoreAside(UnstoredEdits::asideFile(*database), store);
            return done;
        },
        [this](const SetUp& done) {
            if (!done.problem.isEmpty()) {
                // Every store call tries the set-up again; until one works
                // the windows say why nothing can be stored.
                qCCritical(lcApp).noquote() << "The database could not be set up:" << done.problem;
                m_databaseProblem = done.problem;
                emit databaseProblemChanged(done.problem);
            } else {
                sayRestored(done.restored);
            }
            armFlowsOnLaunch(m_services->coordinator());
        });
}

void FerrowispsApp::installStatusItem(std::unique_ptr<TrayIcon> tray)
{
    std::shared_ptr<KeepAwakeControlling> keepAwake = m_services->keepAwake();
    MCPAccessRoutine* access = m_access.get();
    auto makePopover = [this, keepAwake, access](const MenuBarPopoverView::Actions& actions) {
        const WallClock* clock = &m_services->clock();
        auto model = std::make_unique<MenuBarPopoverModel>(MenuBarPopoverModel::Dependencies{
            .flows = m_services->flowList(),
            // The application's run history lives as long as the process.
            .executions = std::shared_ptr<ExecutionStore>(std::shared_ptr<ExecutionStore>(), &m_services->executions()),
            .preferences = m_services->preferences(),
            .reads = m_services->reads(),
            .types = m_services->types(),
            .clock = m_services->clock(),
            .providers = &providers(),
            .runs = &m_homeVM->runRegistry(),
            .coordinator = &m_services->coordinator(),
            .keepAwake = keepAwake,
            .setAgentAccess = [access](bool enabled) { access->setAccess(enabled); },
            .updateLoginItem = [](bool enabled) { updateMCPLoginItem(enabled); },
        });
        MenuBarPopoverServices services{
            .runs = m_homeVM->runRegistry(),
            .types = m_services->types(),
            .motion = *m_reduceMotion,
            .notifications = m_services->notifications(),
            .clock = m_services->uiClock(),
            .now = [clock] { return clock->now(); },
        };
        // The windows' appearance as the General settings chose it (the
        // desktop's colour scheme only for System), as every window has it.
        return new MenuBarPopoverView(std::move(model), std::move(services), actions, m_appearance->effectiveDark());
    };
    auto item = std::make_unique<StatusItemController>(
        std::move(tray),
        StatusItemController::Dependencies{
            .runs = m_homeVM->runRegistry(),
            .scheme = *m_colorScheme,
            .notifications = m_services->notifications(),
            .now = m_services->uiClock().now,
            .makePopover = std::move(makePopover),
            // Under Wayland the compositor places the popover.
            .clientPlacement = !QGuiApplication::platformName().startsWith(QLatin1String("wayland")),
        },
        StatusItemController::Actions{[this] { showMainWindow(); }, [this] { requestQuit(); }});
    // With a status item, closing the last window keeps flows running; without
    // one, closing it quits (unless agent access is on). The tray can come
    // later than the application, and go and come back.
    const auto followTray = [this](bool shown) {
        m_trayShown = shown;
        updateQuitOnLastWindowClosed();
        if (shown)
            qCInfo(lcApp) << "The desktop's tray shows the status item: closing the last window keeps flows running";
        else
            qCInfo(lcApp) << "The desktop shows no tray: closing the last window quits unless AI Agents are on";
    };
    connect(item.get(), &StatusItemController::shownChanged, this, followTray);
    m_trayShown = item->isShown();
    updateQuitOnLastWindowClosed();
    if (!m_trayShown)
        followTray(false);
    m_delegate->setStatusItem(std::move(item));
}

void FerrowispsApp::updateQuitOnLastWindowClosed()
{
    const bool agentsOn = m_services->preferences().boolValue(PreferenceKeys::mcpAgentRunsEnabled, false);
    QApplication::setQuitOnLastWindowClosed(!(m_trayShown || agentsOn));
}

MainWindow* FerrowispsApp::newMainWindow()
{
    // The window is built in the application's own style and palette: built
    // in Qt's default style, it would be polished twice and would ask that
    // style for pictures (the search field's clear button) the application's
    // style supplies without opening every image-format plugin.
    m_appearance->apply();
    auto* window = new MainWindow(*this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_windows.append(window);
    connect(window, &QObject::destroyed, this, [this] {
        m_windows.removeIf([](const QPointer<MainWindow>& w) { return w.isNull(); });
    });
    return window;
}

QList<MainWindow*> FerrowispsApp::mainWindows() const
{
    QList<MainWindow*> windows;
    for (const QPointer<MainWindow>& window : m_windows)
        if (window)
            windows.append(window.data());
    return windows;
}

void FerrowispsApp::showMainWindow()
{
    MainWindow* window = nullptr;
    for (const QPointer<MainWindow>& candidate : m_windows)
        if (candidate)
            window = candidate.data();
    if (!window)
        window = newMainWindow();
    window->show();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    window->activateWindow();
}

void FerrowispsApp::firstFrameDrawn()
{
    registerWithDesktop();
}

void FerrowispsApp::registerWithDesktop()
{
    if (!m_desktopRegistrationPending)
        return;
    m_desktopRegistrationPending = false;
    // Files and a detached database rebuild only: nothing here touches the
    // application's objects, so it runs on a worker.
    m_services->reads().start([executable = QCoreApplication::applicationFilePath()] {
        if (DesktopIntegration::install(executable).error.isEmpty())
            qCInfo(lcApp) << "Registered with the desktop";
    });
    // The AI providers are read now, on the manager's own thread, as the
    // read waits on the secret service (which a quit never waits for); a
    // list reset for want of integrity is reported then.
    if (AIProviderManager* providers = m_installedProviders)
        providers->startReading();
}

void FerrowispsApp::mainWindowAppeared(MainWindow*)
{
    m_appearance->apply();
    m_icons->applyIcon();
    HomeViewModel* home = m_homeVM.get();
    m_coach->setWorkflowCountProvider([home] { return home->workflowCount(); });
    m_checker->start();
    if (!m_libraryLoadedOnce) {
        m_libraryLoadedOnce = true;
        m_homeVM->reload();
    }
}

QWidget* FerrowispsApp::settingsWindow() const
{
    return m_settingsWindow.get();
}

AIProviderManager& FerrowispsApp::providers()
{
    if (m_installedProviders)
        return *m_installedProviders;
    if (!m_sessionProviders) {
        AIProviderManager::Dependencies dependencies{
            .store = std::make_shared<SessionProviderConfigStore>(),
            .clock = m_services->clock(),
            .credentials = m_credentials.get(),
        };
        CredentialStore* credentials = m_credentials.get();
        // Through the root's client, which a quit shuts down before any
        // queue waits for a model list that is still being read.
        dependencies.makeService = [credentials, http = m_services->http()](const AIProviderConfig& provider) {
            AIServiceEnvironment environment;
            environment.credentials = credentials;
            environment.connection = AIConnection{http, {}};
            return makeAIService(provider, environment);
        };
        m_sessionProviders = std::make_unique<AIProviderManager>(dependencies);
    }
    return *m_sessionProviders;
}

void FerrowispsApp::openSettings()
{
    // One window: opening it again brings it forward with its section.
    if (!m_settingsWindow) {
        const WallClock* clock = &m_services->clock();
        HomeViewModel* home = m_homeVM.get();
        const bool testRun = m_options.testRun;
        SettingsServices settings{
            .preferences = m_services->preferences(),
            .scheduler = scheduler(),
            .reads = m_services->reads(),
            .now = [clock] { return clock->now(); },
            .appearance = *m_appearance,
            .icons = *m_icons,
            .updater = *m_updater,
            .updateState = *m_updateState,
            .releaseNotesURL = QUrl(releaseNotesURL(m_services->preferences())),
            .openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); },
            .webhooks = m_services->webhooks(),
            .providers = providers(),
            .credentials = *m_credentials,
            .formClients = {},
            .keysInFallbackFile = [testRun] { return !testRun && keychainUsesFallbackFile(); },
            .mcp = m_services->mcp(),
            .access = *m_access,
            .updateLoginItem =
                [testRun](bool enabled) {
                    if (!testRun)
                        updateMCPLoginItem(enabled);
                },
            .tokens = MCPTokenStore::application(),
            .claudeConfigPath = ClaudeDesktopInstaller::defaultConfigPath(),
            .shimPath = ClaudeDesktopInstaller::defaultShimPath(),
            .claudeDesktopPresent = [] { return ClaudeDesktopInstaller::isClaudeDesktopPresent(); },
            .database = m_services->database(),
            .flowList = m_services->flowList(),
            .flowWrites = m_services->flowWrites(),
            .types = m_services->types(),
            .exposureApplied =
                [home](const QUuid& id, bool exposed) {
                    if (Workflow* flow = home->workflow(id))
                        flow->setAllowAgentRuns(exposed);
                },
            .clipboard = systemClipboard(),
            .toasts = m_services->copyToasts(),
        };
        auto* view = new SettingsView(std::move(settings));
        view->setWindowTitle(QStringLiteral("Ferrowisps Settings"));
        view->resize(820, 640);
        m_settingsWindow.reset(view);
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

void FerrowispsApp::openFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QStringList names;
    for (const QString& path : paths)
        names << QFileInfo(path).fileName();
    qCInfo(lcApp).noquote() << "Opening flow files:" << names.join(QStringLiteral(", "));
    // Later: the calls that hand files over must not wait for a question.
    QTimer::singleShot(0, this, [this, paths] {
        showMainWindow();
        m_delegate->openFlowFiles(paths);
    });
}

void FerrowispsApp::addTerminationStep(std::function<void()> step)
{
    m_terminationSteps.push_back(std::move(step));
}

void FerrowispsApp::runTerminationSteps()
{
    if (m_terminated)
        return;
    m_terminated = true;
    runStepsBeforeAnyWait();
    // Then, before any queue is waited for: outstanding network requests
    // are cancelled (a flow builder's request to a model that never answers
    // would hold the read pool), the webhook listener stops accepting, and
    // the events it accepted are handed on to their runs.
    m_services->beginQuit();
    // Every open flow's edits are stored before any queue is waited for: a
    // job that does not end (a keyring that does not answer) holds its queue
    // until the quit's deadline ends the process, and the edits with it.
    for (const QPointer<MainWindow>& window : std::as_const(m_windows)) {
        if (!window)
            continue;
        if (const std::optional<QString> unsaved = window->storeOpenFlow())
            qWarning().noquote() << "[Ferrowisps]" << *unsaved;
    }
    keepUnstoredEditsAside();
    // Nothing new starts while the application quits (a model list asked
    // for by a popover closing now), and what runs ends first; writes given
    // before the quit are still stored.
    m_services->reads().close();
    m_services->flowWrites().close();
    m_services->historyReads().close();
}

void FerrowispsApp::runStepsBeforeAnyWait()
{
    // What needs nothing that may wait is done before the first wait the
    // quit's deadline may cut short: the preferences are written out, and
    // the termination steps (the PDF page purge) run. A page image a run
    // still going writes after the purge goes at the next start.
    m_services->preferences().sync();
    if (m_options.testRun)
        return;
    for (const auto& step : m_terminationSteps)
        step();
}

// --- ways out ---

bool FerrowispsApp::mayQuit(QWidget* over)
{
    // Each window's open flow first (its focused field hands its value
    // over as it is stored); a write that fails there joins the edits not
    // stored, which are all tried once more.
    for (const QPointer<MainWindow>& window : std::as_const(m_windows)) {
        if (window)
            (void)window->storeOpenFlow();
    }
    const std::optional<QString> unsaved = m_services->unstoredEdits().storeNow();
    if (!unsaved)
        return true;
    if (!over)
        over = QApplication::activeWindow();
    if (!askToQuitAnyway || !askToQuitAnyway(*unsaved, over))
        return false;
    m_unstoredDismissed = true;
    return true;
}

bool FerrowispsApp::requestQuit(QWidget* over)
{
    if (!mayQuit(over))
        return false;
    QCoreApplication::quit();
    return true;
}

void FerrowispsApp::keepUnstoredEditsAside()
{
    // Asked and dismissed: the user chose to lose them.
    if (m_unstoredDismissed)
        return;
    UnstoredEdits& unstored = m_services->unstoredEdits();
    if (unstored.isEmpty())
        return;
    // Nobody was asked (a termination signal, the session ending): written
    // beside the database before the store is tried once more, which a disk
    // that hangs may not let end before the quit's deadline.
    const QString path = UnstoredEdits::asideFile(m_services->database());
    if (auto written = unstored.writeAside(path); !written)
        qCCritical(lcApp).noquote() << "Edits not stored could not be kept beside the database:" << written.error();
    if (!unstored.storeNow())
        (void)unstored.writeAside(path);
}

void FerrowispsApp::restoreUnstoredEdits()
{
    WorkflowStore store(m_services->database());
    sayRestored(UnstoredEdits::restoreAside(UnstoredEdits::asideFile(m_services->database()), store));
}

void FerrowispsApp::sayRestored(const std::expected<QStringList, QString>& restored)
{
    if (!restored) {
        qCWarning(lcApp).noquote() << "Edits kept when Ferrowisps last ended could not be put back:" << restored.error();
        m_homeVM->setErrorMessage(QStringLiteral("Changes kept when Ferrowisps last ended could not be put back "
                                                 "yet: %1. They are tried again at the next start.")
                                      .arg(restored.error()));
        return;
    }
    if (restored->isEmpty())
        return;
    QStringList names;
    for (const QString& name : *restored)
        names << QStringLiteral("\u201C%1\u201D").arg(name);
    qCInfo(lcApp).noquote() << "Edits kept when the last session ended were put back:" << names.join(QStringLiteral(", "));
    m_homeVM->setErrorMessage(QStringLiteral("Your changes to %1 could not be saved when Ferrowisps last ended; "
                                             "they were kept and are saved now.")
                                  .arg(names.join(QStringLiteral(", "))));
    // A library read that ran ahead of the restore shows the flows as they were.
    m_homeVM->reload();
}
