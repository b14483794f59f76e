#pragma once

#include "builder/flowbuilderservice.h"
#include "platform/optionalservice.h"
#include "model/workflownode.h"
#include "ui/common/uiclock.h"
#include "ui/editor/workflowviewmodel.h"

#include <QDateTime>
#include <QLocale>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <expected>
#include <memory>
#include <optional>

class AIProviderManager;
class AppRouter;
class BackgroundQueue;
class ChatSession;
class ClipboardWriter;
class CopyToastManager;
class AutoSaveManager;
class CanvasViewModel;
class ConfirmationPresenter;
class DesktopOpening;
class ReduceMotionProvider;
class RunRegistry;
class DatabaseManager;
class FlowFileHandoff;
class FlowImportDesk;
class HomeViewModel;
class Preferences;
class PreviewFlowCache;
class ReduceMotionProvider;
class UiTween;
class UnstoredEdits;
class WebhookServer;
class WebhookWaitNotice;
class FileWatchHub;
class TimeoutScheduling;
class TriggerCoordinator;
class Workflow;
class WorkflowUIState;

// Everything the flow editor screen knows and does apart from drawing: the
// open flow's models and auto-saver, what happens when the screen is shown and
// when it goes, the reactions to runs, the header's, toolbar's, banners' and
// run indicators' state and texts, the flow menu's actions and the inspector
// width. The widgets read it and call it; tests drive it without pixels.
//
// One presenter per opened flow. Main thread only.
class EditorPresenter final : public QObject {
    Q_OBJECT
public:
    static constexpr double kMinInspectorWidth = 220;
    static constexpr double kMaxInspectorWidth = 450;
    static constexpr double kDefaultInspectorWidth = 280;
    static constexpr double kDefaultDrawerHeight = 260;
    static constexpr double kDefaultRunListWidth = 380;
    static constexpr double kFitDelay = 0.15;
    static constexpr double kFitSeconds = 0.25;
    static constexpr double kPendingRunDelay = 0.2;
    static constexpr double kZoomStep = 0.15;
    static constexpr int kQueueRows = 5;
    // Under a stream of runs, Stop stays in the toolbar for this long after a
    // run ends, so that it never turns into Run between two runs.
    static constexpr double kStopHold = 1.5;

    static inline const QString inspectorWidthKey = QStringLiteral("inspectorWidth");
    static inline const QString drawerHeightKey = QStringLiteral("drawerHeight");
    static inline const QString runListWidthKey = QStringLiteral("runListWidth");
    static inline const QString openOnRunKey = QStringLiteral("openOnRun");

    struct Dependencies {
        Required<TriggerCoordinator> coordinator;
        // Whose listener the flow's webhooks may wait for (a port taken):
        // the screen shows it for as long as it lasts.
        Required<const WebhookServer> webhooks;
        // Which of the flow's file and folder watchers cannot watch.
        Required<const FileWatchHub> fileWatches;
        Required<TimeoutScheduling> scheduler;
        Required<DatabaseManager> database;         // for the auto-saver
        // Where an edit the store did not take is tried again until it is,
        // also once this screen has gone.
        Required<UnstoredEdits> unstored;
        Required<Preferences> preferences;
        Required<FlowFileHandoff> handoff;          // the desktop's file manager
        Required<CopyToastManager> copyToasts;      // the drawer's copied log
        Required<ClipboardWriter> clipboard;
        // Where the other flows of an imported file go, to the library
        // screen that takes them.
        Required<FlowImportDesk> imports;
        // The root's read pool, where the builder's requests wait for the
        // provider.
        Required<BackgroundQueue> reads;
        Required<DesktopOpening> opener;              // the builder cards' links
        Required<ReduceMotionProvider> reduceMotion;
        // The builder's play and glide, and the canvas's fit.
        UiClock uiClock;
        // The editor model's own (its preview cache and run registry are the
        // screen's too); its confirmations also ask before an import of a
        // file with risky nodes.
        WorkflowViewModel::Dependencies model;
        // The AI flow builder follows the default provider here; optional by
        // design: no builder when absent.
        OptionalService<AIProviderManager> aiProviders;
        // Makes the builder's clients (the root's read their keys from the
        // keychain).
        RequiredCall<FlowBuilderService::ClientSignature> builderClients;
    };

    // The run list's queued events: a header, up to five rows and the rest
    // as a count.
    struct QueueView {
        QString header;
        QList<WorkflowViewModel::PendingTrigger> entries;
        QStringList rows;
        std::optional<QString> overflow;
    };

    // The library owns `flow` and keeps it until the presenter has gone.
    EditorPresenter(Workflow& flow, AppRouter& router, HomeViewModel& homeVM, Dependencies dependencies,
                    QObject* parent = nullptr);
    // Leaves first when the screen is still shown.
    ~EditorPresenter() override;

    Workflow& workflow() const;
    WorkflowViewModel& workflowVM() const { return *m_workflowVM; }
    CanvasViewModel& canvasVM() const { return *m_canvasVM; }
    WorkflowUIState& uiState() const { return *m_uiState; }
    AutoSaveManager& autoSave() const { return *m_autoSave; }
    AppRouter& router() const { return m_router; }
    HomeViewModel& homeVM() const { return m_homeVM; }
    TriggerCoordinator& coordinator() const { return *m_coordinator; }
    Preferences& preferences() const { return *m_preferences; }

    // --- shown and gone ---
    // Registers the model with the coordinator, refreshes the called flows'
    // names, follows a run already going elsewhere, restores the camera and
    // takes a run the router holds for the screen.
    void show();
    // Unregisters, saves the flow now (unless it was deleted), stores the
    // camera and layout, and drops pending timers. Safe to call twice.
    void leave();
    // Writes the flow now and waits for the write: none when every edit is
    // stored (or the flow was deleted), else what to tell the user.
    std::optional<QString> storeNow();
    // What the user has typed into the field being edited reaches the flow
    // now (the view hands it over, see pendingEditsWanted). Every way the
    // flow leaves the screen, is stored or is run starts with this, so a
    // field that hands its value over only as the focus leaves it (a
    // number) loses nothing to Back, a quit, a switch or Ctrl+R.
    void commitPendingEdits();
    bool isShown() const { return m_shown; }
    bool isDeleted() const { return m_deleted; }

    // --- header ---
    QString backLabel() const;
    QString backToolTip() const;
    void goBack();
    // The name field's edit: the name (unchanged when equal), then a stamp.
    void editName(const QString& name);
    bool isArmed() const;
    bool showsDestructiveWarning() const;
    QString destructiveArmingHelp() const;
    // Off only while the builder reports fields the user must fill and the
    // flow is not armed: an armed flow can always be disarmed.
    bool armSwitchEnabled() const;
    QString armSwitchToolTip() const;
    // Arming is refused while the switch is off.
    void setArmed(bool armed);

    // --- AI flow builder ---
    ChatSession& chatSession() const { return *m_chatSession; }
    // The builder of the default provider; none without one.
    FlowBuilderService* flowBuilderService() const { return m_builder; }
    // Keeps, replaces or drops the service as the default provider's id or
    // model says. A service replaced mid-turn lives until its turn ends.
    void refreshFlowBuilderService();
    // The capsule shows: the builder is switched on, a default provider
    // exists and a service is set.
    bool showsBuilderCapsule() const;
    const UiClock& uiClock() const { return m_uiClock; }
    ReduceMotionProvider& reduceMotion() const { return m_reduceMotion; }
    DesktopOpening& opener() const { return m_opener; }
    static inline const QString resolveFieldsToolTip = QStringLiteral("Resolve required fields to enable");

    // --- toolbar ---
    void runFlow();
    // Ctrl+R: runFlow() while the Run button shows. During a run this editor
    // started it does nothing, as the hidden button would; during a run it
    // only follows (started before the user left the editor, or by a trigger
    // it handed on) it asks for a run all the same, which waits behind the
    // followed one in the queue as any start asked during a run does.
    void runFromShortcut();
    void stop();
    // Run and Stop share one spot: Stop while a run goes and, when another
    // run is likely (queued events, or runs following one another within
    // kStopHold), for kStopHold after it ends. Stop never yields to Run
    // faster than a person can aim at it; Run yields to Stop at once (a Run
    // click during a run would queue a run nobody asked for).
    bool showsStop() const { return m_showsStop; }
    bool canDeleteSelection() const;
    void deleteSelection();
    WorkflowNodePtr selectedNoteNode() const;
    QPointF canvasCenter() const;
    void zoom(double step);
    void zoomToFit();
    // The fit that follows the drawer opening by itself on a run: eased over
    // 0.25 s (at once when motion is reduced); a gesture on the canvas stops
    // it where it is.
    void animatedZoomToFit();
    bool isFitting() const;
    static QString zoomChipText(double scale);

    // --- banners ---
    static QString displayName(const QString& typeID);
    std::optional<QString> removedTypesMessage() const;
    QString removeDeprecatedButtonTitle() const;
    std::optional<QString> missingSubflowWarning() const;
    std::optional<QString> validationMessage() const;
    void removeDeprecatedNodes();
    void dismissLastError();
    void dismissValidationErrors();

    // --- run indicators ---
    std::optional<QString> viewedRunText() const;
    // The pill's text for a run that started then: month, day, hour and
    // minute in the locale's words, no year and no seconds.
    static QString viewedRunText(const QDateTime& startTime, const QLocale& locale);
    std::optional<QueueView> queueView() const;

    // --- called flows ---
    QString calledFlowsSignature() const;
    void refreshCalledFlowNames();

    // --- inspector and drawer sizes (shared by every flow) ---
    double inspectorWidth() const;
    // One step of the handle's drag, by its horizontal translation.
    void dragInspector(double translation);
    double drawerHeight() const;
    double runListWidth() const;
    bool openOnRun() const;
    bool isDrawerExpanded() const;
    // Each writes at once (also in mid-drag) and announces only a change.
    void setDrawerExpanded(bool expanded);
    void setDrawerHeight(double height);
    void setRunListWidth(double width);
    void setOpenOnRun(bool on);
    CopyToastManager& copyToasts() const { return *m_copyToasts; }
    ClipboardWriter& clipboard() const { return *m_clipboard; }

    // --- flow menu ---
    QString deleteConfirmationMessage() const;
    // Cancels pending saves, disarms, deletes runs and row, and goes home. A
    // refusal of the store is returned and the screen stays.
    std::expected<void, QString> deleteFlow();
    // The export panel's suggested name: a name that cannot reach another
    // folder, with ".json".
    QString suggestedExportFileName() const;
    // Where the export and import panels open: the user's Documents folder,
    // or the home folder when there is none; never the folder the process
    // happened to start in. The export's path ends in the suggested name.
    static QString fileDialogFolder();
    QString suggestedExportPath() const;
    std::expected<void, QString> exportFlow(const QString& path) const;
    // Replaces the flow's content with the file's first flow and offers the
    // rest to the library; an armed flow is disarmed first and armed again
    // afterwards (asking, when it now holds destructive nodes). False when
    // the user declined the risky-file warning.
    std::expected<bool, QString> importFlow(const QString& path);
    // Writes the flow file and shows it in the file manager; its path.
    std::expected<QString, QString> shareFlow() const;

    // --- other flows ---
    // The inspector's open (replacing the open flow) and the preview's jump
    // (remembering this one); a flow that cannot be found does nothing.
    void openFlow(const QUuid& flowID);
    void jumpToFlow(const QUuid& flowID);

signals:
    // Something the header shows changed (name, armed state, jump stack).
    void headerChanged();
    // One per item over the canvas, so each widget updates only what changed.
    // The toolbar: Run or Stop, Delete, the note colour picker.
    void toolbarChanged();
    // The zoom chip.
    void zoomChanged();
    // The viewed-run pill.
    void viewedRunChanged();
    // The queued trigger events.
    void queueChanged();
    // The banners, one signal each.
    void removedTypesChanged();
    void missingFlowsChanged();
    void lastErrorChanged();
    void validationChanged();
    // The drawer opened or closed.
    void drawerChanged();
    // The drawer's settings, one signal each.
    void drawerHeightChanged();
    void runListWidthChanged();
    void openOnRunChanged();
    // The builder's service was made, replaced or dropped, or the capsule's
    // setting changed.
    void builderChanged();
    // The view makes the field being edited hand its value to the flow
    // before this signal returns.
    void pendingEditsWanted();

private:
    void watch();
    // The nodes changed: the toolbar's selection and the node banners.
    void announceNodes();
    void onShouldExpandDrawer();
    void onSelectedRunChanged();
    void onRunningChanged();
    // Each edit schedules a save, whether or not it moved the flow's time.
    void onStamped();
    void recomputeSignature();
    void openDrawer();
    Workflow* lookUp(const QUuid& flowID) const;

    Workflow* m_flow;
    AppRouter& m_router;
    HomeViewModel& m_homeVM;
    TriggerCoordinator* m_coordinator;
    Preferences* m_preferences;
    CopyToastManager* m_copyToasts;
    ClipboardWriter* m_clipboard;
    PreviewFlowCache* m_previewCache;
    FlowFileHandoff* m_handoff;
    ConfirmationPresenter* m_confirmations = nullptr;
    RunRegistry* m_registry = nullptr;
    TimeoutScheduling* m_scheduler;
    FlowImportDesk& m_imports;
    BackgroundQueue& m_reads;
    DesktopOpening& m_opener;
    std::unique_ptr<WorkflowViewModel> m_workflowVM;
    std::unique_ptr<CanvasViewModel> m_canvasVM;
    std::unique_ptr<WorkflowUIState> m_uiState;
    std::unique_ptr<AutoSaveManager> m_autoSave;
    // What the banner says while the auto-saver's writes fail.
    QString m_saveFailure;
    std::unique_ptr<UiTween> m_fit;
    std::unique_ptr<ChatSession> m_chatSession;
    // While shown: the flow's webhooks waiting for their port.
    std::unique_ptr<WebhookWaitNotice> m_webhookWait;
    FlowBuilderService* m_builder = nullptr;
    AIProviderManager* m_aiProviders = nullptr;
    FlowBuilderService::ClientFactory m_builderClients;
    UiClock m_uiClock;
    ReduceMotionProvider& m_reduceMotion;
    const WebhookServer& m_webhooks;
    const FileWatchHub& m_fileWatches;
    const WallClock* m_clock = nullptr;
    const QUuid m_fitTimer = QUuid::createUuid();
    const QUuid m_pendingRunTimer = QUuid::createUuid();
    const QUuid m_stopHoldTimer = QUuid::createUuid();
    bool m_showsStop = false;
    // When the last run ended, on the UI clock's scale.
    std::optional<double> m_lastRunEnd;
    bool m_runFollowsAnother = false;
    QString m_signature;
    QList<QMetaObject::Connection> m_calledFlowWatches;
    bool m_shown = false;
    bool m_left = false;
    bool m_deleted = false;
};
