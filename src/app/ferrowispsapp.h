#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>

class AIProviderManager;
class AppDelegate;
class CredentialStore;
class MCPAccessRoutine;
class AppServices;
class FlowFileHandoff;
class AppRouter;
class AppearanceController;
class AmbientUpdateState;
class CoachTourController;
class ColorSchemeProvider;
class HelpPagesServer;
class HomeViewModel;
class LibraryArming;
class ReduceMotionProvider;
class IconController;
class KeyboardFocusRing;
class WindowKeys;
class MainWindow;
class OnboardingManager;
class Preferences;
class QWidget;
class TimeoutScheduling;
class TrayIcon;
class UpdateAvailabilityChecker;
class Updater;
class WorkflowStore;

// The application as a whole: the objects every window shares, the start-up
// sequence, and the windows. In a test process (the test flag) it creates
// every object and registers the catalogue but starts nothing that reaches
// outside: no server, no database set-up or arming, no status item, no update
// checks, no desktop files.
class FerrowispsApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool hidden = false;  // started as the login item: no window
        // The test flag, read once by main(): nothing then listens, arms or
        // writes outside the process's own folders.
        bool testRun = false;
    };

    explicit FerrowispsApp(Options options, QObject* parent = nullptr);
    ~FerrowispsApp() override;

    // Runs the start-up steps; the event loop should be running soon after.
    void start();

    MainWindow* newMainWindow();
    // Raises a main window, making one when none is open.
    void showMainWindow();
    void openSettings();
    QWidget* settingsWindow() const;
    // Brings the MCP server and the login item in line with agent access.
    MCPAccessRoutine& agentAccess() const { return *m_access; }
    // The AI providers the settings edit (a session-only list in a test run).
    AIProviderManager& providers();
    QList<MainWindow*> mainWindows() const;

    // The status item in `tray`, which the start of a normal launch makes
    // over the desktop's own tray. Closing the last window quits while no
    // tray shows the item (and agent access is off).
    void installStatusItem(std::unique_ptr<TrayIcon> tray);

    // Flow files handed to the application (command line, file manager, a
    // second start).
    void openFiles(const QStringList& paths);

    // Window appear action: appearance, icon, tour count, update checks.
    void mainWindowAppeared(MainWindow* window);
    // After the first window's first frame: the work start-up leaves until
    // then (the desktop's launcher, type and icon registration).
    void firstFrameDrawn();

    Preferences& preferences() const;
    ColorSchemeProvider& colorScheme() const { return *m_colorScheme; }
    AppRouter& router() const { return *m_router; }
    HomeViewModel& homeVM() const { return *m_homeVM; }
    CoachTourController& coach() const { return *m_coach; }
    OnboardingManager& onboarding() const { return *m_onboarding; }
    AppearanceController& appearance() const { return *m_appearance; }
    IconController& icons() const { return *m_icons; }
    Updater& updater() const { return *m_updater; }
    AmbientUpdateState& updateState() const;
    AppDelegate& delegate() const { return *m_delegate; }
    TimeoutScheduling& scheduler() const;
    AppServices& services() const { return *m_services; }
    FlowFileHandoff& flowFileHandoff() const { return *m_handoff; }
    // The desktop's reduced-motion setting, followed live.
    ReduceMotionProvider& reduceMotion() const { return *m_reduceMotion; }
    bool isTestRun() const { return m_options.testRun; }
    // A new checker with the application's feed and version, for update pills.
    std::unique_ptr<UpdateAvailabilityChecker> makeChecker() const;

    // Why the database could not be set up at launch; empty when it was.
    QString databaseProblem() const { return m_databaseProblem; }

    // --- ways out ---
    // Every way out comes here (the menu, Ctrl+Q in any window, the tray,
    // closing the last window): the field being edited in each window hands
    // its value over, the open flows and every edit not stored yet are
    // written once more, and while one is still not stored the user is
    // asked ("Don't Quit" keeps the application). True when the quit goes
    // on; requestQuit() then quits.
    bool mayQuit(QWidget* over = nullptr);
    bool requestQuit(QWidget* over = nullptr);
    // The question of mayQuit() with what is not stored; true quits. Shows
    // "Don't Quit / Quit Anyway" over `over` (the active window when null);
    // tests answer it themselves.
    std::function<bool(const QString& unsaved, QWidget* over)> askToQuitAnyway;
    // Puts back the edits an earlier process could not store nor ask about
    // (written beside the database as it ended) and says so in the library.
    // Run once the database is set up; on the calling thread.
    void restoreUnstoredEdits();

    // Steps run when the application quits (the purges of scratch folders);
    // other parts add theirs.
    void addTerminationStep(std::function<void()> step);
    void runTerminationSteps();

    static QString releaseNotesURL(const Preferences& preferences);
    static QString communityURL(const Preferences& preferences);

signals:
    void databaseProblemChanged(const QString& problem);

private:
    // The quit's steps that wait for nothing, run first.
    void runStepsBeforeAnyWait();
    void setUpDatabaseThenArm();
    void registerWithDesktop();
    void updateQuitOnLastWindowClosed();
    // At the quit, what is still not stored and nobody dismissed is written
    // beside the database for the next start.
    void keepUnstoredEditsAside();
    // Says in the library which flows restoreUnstoredEdits() put back, or
    // why it could not.
    void sayRestored(const std::expected<QStringList, QString>& restored);

    Options m_options;
    bool m_desktopRegistrationPending = false;
    std::unique_ptr<ColorSchemeProvider> m_colorScheme;
    // Declared before the screens and models that use the services, so it
    // is destroyed after them.
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<FlowFileHandoff> m_handoff;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<ReduceMotionProvider> m_reduceMotion;
    std::unique_ptr<LibraryArming> m_libraryArming;
    std::unique_ptr<HomeViewModel> m_homeVM;
    std::unique_ptr<OnboardingManager> m_onboarding;
    std::unique_ptr<CoachTourController> m_coach;
    std::unique_ptr<AppearanceController> m_appearance;
    std::unique_ptr<IconController> m_icons;
    std::unique_ptr<WindowKeys> m_windowKeys;
    std::unique_ptr<KeyboardFocusRing> m_focusRing;
    std::unique_ptr<AmbientUpdateState> m_updateState;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<UpdateAvailabilityChecker> m_checker;
    std::unique_ptr<HelpPagesServer> m_helpServer;
    QList<QPointer<MainWindow>> m_windows;
    std::unique_ptr<MCPAccessRoutine> m_access;
    std::unique_ptr<CredentialStore> m_credentials;
    // The providers start-up installed from the secret service (none in a
    // test run, which keeps a session-only list instead).
    AIProviderManager* m_installedProviders = nullptr;
    std::unique_ptr<AIProviderManager> m_sessionProviders;
    std::unique_ptr<QWidget> m_settingsWindow;
    bool m_trayShown = false;
    QString m_databaseProblem;
    bool m_didEvaluateAutoShow = false;
    bool m_libraryLoadedOnce = false;
    std::vector<std::function<void()>> m_terminationSteps;
    bool m_terminated = false;
    // The user chose Quit Anyway: what is not stored goes with the process.
    bool m_unstoredDismissed = false;
};
