#pragma once

#include "model/workflowsnapshot.h"
#include "platform/required.h"
#include "store/executionrunsummary.h"
#include "ui/common/uiclock.h"
#include "ui/library/libraryarming.h"
#include "ui/library/librarylists.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class BackgroundQueue;
class ExecutionStore;
class FlowFolder;
class FlowImportDesk;
class LibraryImport;
class LibraryStoreWorker;
class LiveFlows;
class NotificationCenter;
class NodeTypeRegistry;
class Preferences;
class WallClock;
class RunRegistry;
class SharedFlowList;
class Workflow;
class WorkflowStore;

// The library: the live flow and folder objects every window shows and
// their store writes, the run figures of the cards and rows and the master
// switch. It owns the library screen's other parts: the view settings and the
// lists derived from them (lists()) and the flows arriving from outside
// (import()); a view connects to the part whose field it shows.
//
// Main thread only. Store work runs on the flow store's one ordered writer
// with values taken here, the flows are read through the shared flow list;
// results come back through the event loop. Properties announce a
// change only when the value differs (the dragged flow's id, read only by
// the drop that ends the drag, announces nothing); the flow and folder lists and the
// recent runs announce every assignment.
class HomeViewModel : public QObject, public LibraryListSource {
    Q_OBJECT
public:
    struct Dependencies {
        Required<WorkflowStore> store;
        // The flow store's one ordered writer (the root's): the library's
        // store work queues there behind the other screens' flow writes.
        Required<BackgroundQueue> writes;
        // The stored flows as the screens that list them share them (the
        // root's one read): the library's flows are read there.
        Required<SharedFlowList> flowList;
        Required<ExecutionStore> executionStore;
        Required<RunRegistry> runRegistry;
        Required<Preferences> preferences;
        Required<LibraryArming> arming;
        UiClock clock;  // the run figures' debounce
        Required<const NodeTypeRegistry> types;  // the node types of the flows it makes
        // The time stamps of the flows and folders it makes, and the "now"
        // of the texts that say how long ago a flow changed.
        Required<const WallClock> wallClock;
        // Where runs starting and finishing are announced.
        Required<NotificationCenter> notifications;
        // Where the flows of a file dropped on a library screen go, to the
        // one screen that takes them.
        Required<FlowImportDesk> imports;
        // The process's live flow objects: the library lists the one the
        // preview cache or an editor holds already, never a second copy.
        Required<LiveFlows> liveFlows;
    };

    static inline const QString untitledName = QStringLiteral("Untitled Workflow");
    // How long a flow stays under "Running now" after its last run ended: a
    // stream of short runs keeps it there instead of moving every card at
    // each run's start and end.
    static constexpr double kRunningSectionLinger = 3.0;
    // A flow that runs again within this many seconds (its schedule's
    // interval, or the rest between its last two runs) stays under "Running
    // now" between its runs: it lingers half as long again as that rest, so
    // a 5-second schedule does not move the cards twice every 5 seconds. A
    // flow with a longer rest leaves kRunningSectionLinger after its run.
    static constexpr double kRunningSectionCadenceLimit = 30.0;
    static inline const QString armRefusalText =
        QStringLiteral("All triggers are disabled \u2014 enable a trigger to arm this flow");

    explicit HomeViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~HomeViewModel() override;

    // --- state ---
    QList<Workflow*> workflows() const override;
    qsizetype workflowCount() const { return qsizetype(m_workflows.size()); }
    Workflow* workflow(const QUuid& id) const;
    QList<FlowFolder*> folders() const override;
    FlowFolder* folder(const QUuid& id) const override;
    std::optional<QUuid> openFolderID() const { return m_openFolderID; }
    std::optional<QUuid> draggingWorkflowID() const { return m_draggingWorkflowID; }
    const QHash<QUuid, qint64>& runCounts() const override { return m_runCounts; }
    const QHash<QUuid, qint64>& failureCounts() const override { return m_failureCounts; }
    const QHash<QUuid, QList<RunStatusSample>>& recentRunStatuses() const { return m_recentRunStatuses; }
    bool isLoading() const { return m_isLoading; }
    // The reason the last load failed; empty after a good one.
    QString loadError() const { return m_loadError; }
    const QList<ExecutionRunSummary>& recentActivity() const { return m_recentActivity; }
    std::optional<QString> armRefusalMessage() const { return m_armRefusalMessage; }
    // A store refusal the user must hear of (a flow that could not be
    // deleted, a share that failed); the screen shows it and clears it.
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool allTriggersDisabled() const { return m_allTriggersDisabled; }
    RunRegistry& runRegistry() const { return *m_deps.runRegistry; }
    const WallClock& wallClock() const { return *m_deps.wallClock; }
    // Live flows of the library's node types and clock, not listed yet: one
    // read from a snapshot, and a new empty one.
    std::unique_ptr<Workflow> makeWorkflow(const WorkflowSnapshot& snapshot) const;
    std::unique_ptr<Workflow> makeWorkflow(const QString& name) const;
    LibraryStoreWorker& storeWorker() const { return *m_worker; }

    void setOpenFolderID(const std::optional<QUuid>& id);
    void setDraggingWorkflowID(const std::optional<QUuid>& id);
    void setArmRefusalMessage(const std::optional<QString>& message);
    void setErrorMessage(const std::optional<QString>& message);
    // Stored and written to the preference only when it changes; never arms
    // or disarms (the master switch, toggleAllTriggers, does).
    void setAllTriggersDisabled(bool disabled);

    // The flow an editor has open: a load never replaces its fields or frees
    // it (the application answers from its router).
    std::function<std::optional<QUuid>()> editorFlowID;

    // --- loading and run figures ---
    // Reads flows (through the shared list), folders and run figures again;
    // returns at once. Flow objects are kept by id: listed flows are
    // refreshed in place, flows added since the read began stay, the rest
    // are released. Flows the library wrote after the read began keep their
    // values, and flows it deleted stay gone; so does a flow edited after the
    // stored value the read found (a preview's edit whose save had not
    // landed yet). A flow the process holds live already (a preview's) is
    // listed as that object.
    void load();
    void reload() { load(); }
    FlowStatus status(const Workflow& flow) const override;
    // Switched on and its triggers able to watch (a webhook whose port
    // another program holds is not).
    bool isWatching(const Workflow& flow) const;
    // Why a switched-on flow's triggers cannot listen now ("Port 9274 is
    // taken by another program: …"); none when they can or the flow is off.
    // A state shown beside the status, not a status of its own: "Needs
    // attention" stays the flows with failed runs, in the status, the filter,
    // its count and the sort alike.
    std::optional<QString> listenerProblem(const Workflow& flow) const;
    // The flows the "Running now" sections hold: those running now and those
    // whose last run ended less than kRunningSectionLinger seconds ago.
    // status() tells whether a flow is running at this moment.
    QSet<QUuid> runningIDs() const override { return m_runningSection; }
    // A list of the library's flows (the cards, the table) holds its layout
    // (its LayoutHold), or no longer does: while any does, flows joining or
    // leaving "Running now" wait, so nothing moves under the pointer, and
    // land once the last lets go. A list that is destroyed counts as letting
    // go.
    void setListHovered(const QObject* list, bool hovered);
    // The flows that belong under "Running now" at this moment, whatever the
    // library's lists hold: a list that holds its own rows by its own
    // LayoutHold (the sidebar's) follows these, announced by
    // runningNowChanged.
    QSet<QUuid> runningNowIDs() const { return m_inRunningSection; }
    bool isRunningSectionHeld() const { return !m_sectionHolders.isEmpty(); }
    // Debounced: 0.5 s after the last request, at most 2.0 s after the first.
    void scheduleActivityRefresh();

    // --- operations ---
    Workflow* createWorkflow();
    // Refused (and logged) for an id already listed or held live elsewhere:
    // one id, one object.
    bool addWorkflow(std::unique_ptr<Workflow> flow);
    void toggleEnabled(const QUuid& id);
    void toggleFavorite(const QUuid& id);
    // Disarms every flow first, then deletes each row in one transaction (its
    // nodes, connections and runs go with it) and the runs' files after it.
    // A flow the store refused stays listed and, when it was enabled, is armed
    // and stored enabled again; the first refusal is returned and shown.
    // Removed flow objects are let go of on the next turn of the event loop
    // (a preview still holding one keeps it until it lets go too).
    std::expected<void, QString> deleteWorkflows(const QSet<QUuid>& ids);
    void toggleAllTriggers();
    void createFolder(const QString& name, const QString& colorHex, const QList<QUuid>& workflowIDs);
    void renameFolder(const QUuid& id, const QString& name);
    void setFolderColor(const QUuid& id, const QString& hex);
    void deleteFolder(const QUuid& id);
    void moveWorkflow(const QUuid& id, const std::optional<QUuid>& folderID);
    // Flows from outside: dropped files and imported bundles, stored and
    // then listed here.
    LibraryImport& import() const { return *m_import; }

    // The view settings and the lists derived from them.
    LibraryLists& lists() const { return *m_lists; }

signals:
    void workflowsChanged();
    void foldersChanged();
    void openFolderIDChanged();
    void runCountsChanged();
    void failureCountsChanged();
    void recentRunStatusesChanged();
    void isLoadingChanged(bool loading);
    void loadErrorChanged();
    void recentActivityChanged();
    void armRefusalMessageChanged();
    void errorMessageChanged();
    void allTriggersDisabledChanged();
    // A flow of the library started or stopped being dragged.
    void draggingWorkflowIDChanged();
    // Flows began or stopped running (their first run started, their last
    // ended): `flowIDs` names them. A running flow's progress is not a
    // change here; the run registry announces it.
    void runningChanged(const QSet<QUuid>& flowIDs);
    // Flows joined or left the "Running now" sections (runningIDs()).
    void runningSectionChanged();
    // runningNowIDs() changed.
    void runningNowChanged();
    // A listed flow's name, flags, folder or nodes changed: what the derived
    // lists read.
    void flowsEdited();
    // What isWatching() answers may have changed without any flow changing
    // (a webhook's port was taken or freed); the application relays it.
    void watchingChanged();

private:
    struct Activity;
    struct Loaded;
    struct LoadedRest;

    void setLoading(bool loading);
    void setRunCounts(const QHash<QUuid, qint64>& counts);
    void setFailureCounts(const QHash<QUuid, qint64>& counts);
    void setRecentRunStatuses(const QHash<QUuid, QList<RunStatusSample>>& samples);
    void setRecentActivity(const QList<ExecutionRunSummary>& runs);
    void applyActivity(const Activity& activity);
    void takeFlows();
    void finishLoads();
    void finishLoad(quint64 generation, const Loaded& loaded);
    void refreshActivity();
    void readPreferences();
    void noteRunningFlows();
    // Drops from the section the flows whose linger has passed and waits for
    // the next one.
    void dropLingeringFlows();
    // Shows the section's flows as they are now, unless a list is hovered.
    void publishRunningSection();
    // How long the flow stays in the section after a run that ends now.
    double lingerFor(const QUuid& id) const;
    // A store write that failed: logged, and a load sets the lists right.
    void storeFailed(const QString& what, const QString& reason);
    // `flowIDs`: the flows whose stored row the write changes. `landed` runs
    // on the main thread after a write that succeeded.
    void writeInBackground(const QString& what, const QList<QUuid>& flowIDs,
                           std::function<std::expected<void, QString>()> write,
                           std::function<void()> landed = {});
    // Stores a flow new to the store, all its edits.
    void storeNewFlow(const QString& what, Workflow& flow);
    // The library changed the flow's stored row after the shared list's read
    // `read` began, or is still changing it: that read's value is older.
    bool wroteAfterRead(const QUuid& id, quint64 read) const;
    void wroteNow(const QUuid& id);
    void insertFront(std::shared_ptr<Workflow> flow);
    std::shared_ptr<Workflow> watched(std::shared_ptr<Workflow> flow);
    // The process's live object for the stored flow, made from it when
    // nobody holds one; `made` says which.
    std::shared_ptr<Workflow> liveFlow(const WorkflowSnapshot& stored, bool* made = nullptr);
    // Lets go of flows on the next turn of the event loop: a caller up the
    // stack may still be working on one.
    void releaseLater(std::vector<std::shared_ptr<Workflow>> flows);

    Dependencies m_deps;
    std::unique_ptr<LibraryStoreWorker> m_worker;
    std::unique_ptr<LibraryImport> m_import;
    // Shared with the preview cache and the editors through LiveFlows.
    std::vector<std::shared_ptr<Workflow>> m_workflows;
    std::vector<std::unique_ptr<FlowFolder>> m_folders;
    std::optional<QUuid> m_openFolderID;
    std::optional<QUuid> m_draggingWorkflowID;
    QHash<QUuid, qint64> m_runCounts;
    QHash<QUuid, qint64> m_failureCounts;
    QHash<QUuid, QList<RunStatusSample>> m_recentRunStatuses;
    bool m_isLoading = false;
    QString m_loadError;
    QList<ExecutionRunSummary> m_recentActivity;
    std::optional<QString> m_armRefusalMessage;
    std::optional<QString> m_errorMessage;
    bool m_allTriggersDisabled = false;
    // The running flows as last announced by runningChanged.
    QSet<QUuid> m_running;
    // The flows under "Running now" as shown, the flows that belong there
    // now (the two differ while a list is hovered), and when each that
    // stopped running leaves it (on the interface clock).
    QSet<QUuid> m_runningSection;
    QSet<QUuid> m_inRunningSection;
    QSet<QUuid> m_runningNowAnnounced;
    QHash<QUuid, double> m_leavesSectionAt;
    // When each flow's last run ended, and the rest before its latest run
    // when that was short enough to count as a cadence.
    QHash<QUuid, double> m_lastRunEndedAt;
    QHash<QUuid, double> m_restBeforeRun;
    // The hovered lists, each with its watch for being destroyed.
    QHash<const QObject*, QMetaObject::Connection> m_sectionHolders;
    const QUuid m_sectionTimer = QUuid::createUuid();

    // Loads in flight, each waiting for the shared list's flows and the
    // writer's folders and run figures; and the folders added while any of
    // them runs: a load that began before a folder was added keeps it.
    quint64 m_loadGeneration = 0;
    std::map<quint64, Loaded> m_loads;
    QMetaObject::Connection m_flowsAwaited;
    QHash<QUuid, quint64> m_folderAddedAtGeneration;
    // The library's writes of a flow's stored row (saves, flags, folder,
    // deletion) in flight, and the shared list's count of reads begun when
    // the last one landed: an older read does not overwrite them.
    QHash<QUuid, int> m_flowWritesInFlight;
    QHash<QUuid, quint64> m_flowWrittenAtRead;
    std::optional<double> m_activityRefreshPendingSince;
    const QUuid m_activityTimer = QUuid::createUuid();
    // Made after the flows it reads, gone before them.
    std::unique_ptr<LibraryLists> m_lists;
};
