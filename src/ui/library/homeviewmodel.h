#pragma once

#include "catalog/nodetypedefinition.h"
#include "model/workflowsnapshot.h"
#include "store/executionrunsummary.h"
#include "triggers/triggerdisplay.h"
#include "ui/common/uiclock.h"
#include "ui/library/flowcluster.h"
#include "ui/library/libraryarming.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <array>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The category filter is a set of categories.
inline size_t qHash(NodeCategory category, size_t seed = 0)
{
    return ::qHash(int(category), seed);
}

class ExecutionStore;
class FlowFolder;
class LibraryImport;
class LibraryStoreWorker;
class NotificationCenter;
class NodeTypeRegistry;
class Preferences;
class WallClock;
class RunRegistry;
class Workflow;
class WorkflowStore;

// Flows read from files that the user opened from outside, on their way to
// the library: the object of the "importWorkflowFiles" notification (under
// the user-info key "workflows"). New flows, stored nowhere yet.
struct ImportedWorkflows {
    QList<WorkflowSnapshot> flows;
};
Q_DECLARE_METATYPE(ImportedWorkflows)

namespace LibraryNotifications {
inline const QString importWorkflowFiles = QStringLiteral("importWorkflowFiles");
inline const QString workflowsKey = QStringLiteral("workflows");
}  // namespace LibraryNotifications

namespace LibraryPreferenceKeys {
inline const QString homeViewMode = QStringLiteral("homeViewMode");
inline const QString homeGroupingMode = QStringLiteral("homeGroupingMode");
}  // namespace LibraryPreferenceKeys

// The library status of one flow, in sort order.
enum class FlowStatus { Running, NeedsAttention, Paused, Active, Draft };
QString flowStatusLabel(FlowStatus status);

// The library: the live flow and folder objects every window shows, the run
// figures of the cards and rows, the view settings (cards or table, grouping,
// search, filters, sort), the master switch and the lists derived from them.
//
// Main thread only. Store work runs on one serial worker with values taken
// here; results come back through the event loop. Properties announce a
// change only when the value differs; the flow and folder lists and the
// recent runs announce every assignment.
class HomeViewModel : public QObject {
    Q_OBJECT
public:
    enum class ViewMode { Card, Table };
    enum class GroupingMode { Trigger, Folder };
    enum class SortField { Name, Watching, Status, Nodes, Runs, Updated };
    enum class LibraryFilter { All, Active, Drafts, NeedsAttention, ExposedToAgents };
    static constexpr std::array<LibraryFilter, 5> allLibraryFilters{LibraryFilter::All, LibraryFilter::Active,
                                                                     LibraryFilter::Drafts, LibraryFilter::NeedsAttention,
                                                                     LibraryFilter::ExposedToAgents};
    static QString rawValue(LibraryFilter filter);
    static std::optional<LibraryFilter> libraryFilterFromRawValue(const QString& raw);

    struct Dependencies {
        WorkflowStore& store;
        ExecutionStore& executionStore;
        RunRegistry& runRegistry;
        Preferences& preferences;
        LibraryArming& arming;
        UiClock clock;  // the run figures' debounce
        const NodeTypeRegistry& types;  // the node types of the flows it makes
        // The time stamps of the flows and folders it makes, and the "now"
        // of the texts that say how long ago a flow changed.
        const WallClock& wallClock;
        // Where runs starting and finishing are announced.
        NotificationCenter& notifications;
    };

    // The table's partition of the flat list.
    struct TableSections {
        QList<Workflow*> all;
        QList<Workflow*> running;
        QList<Workflow*> favorites;
        QHash<QUuid, QList<Workflow*>> byFolder;
        QList<Workflow*> ungrouped;
        QHash<QString, QList<Workflow*>> byTrigger;
    };
    struct FilterCounts {
        int all = 0;
        int active = 0;
        int drafts = 0;
        int needsAttention = 0;
        int exposedToAgents = 0;
        bool operator==(const FilterCounts&) const = default;
    };

    static inline const QString untitledName = QStringLiteral("Untitled Workflow");
    static inline const QString armRefusalText =
        QStringLiteral("All triggers are disabled \u2014 enable a trigger to arm this flow");

    explicit HomeViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~HomeViewModel() override;

    // --- state ---
    QList<Workflow*> workflows() const;
    qsizetype workflowCount() const { return qsizetype(m_workflows.size()); }
    Workflow* workflow(const QUuid& id) const;
    QList<FlowFolder*> folders() const;
    FlowFolder* folder(const QUuid& id) const;
    std::optional<QUuid> openFolderID() const { return m_openFolderID; }
    std::optional<QUuid> draggingWorkflowID() const { return m_draggingWorkflowID; }
    const QHash<QUuid, qint64>& runCounts() const { return m_runCounts; }
    const QHash<QUuid, qint64>& failureCounts() const { return m_failureCounts; }
    const QHash<QUuid, QList<RunStatusSample>>& recentRunStatuses() const { return m_recentRunStatuses; }
    bool isLoading() const { return m_isLoading; }
    // The reason the last load failed; empty after a good one.
    QString loadError() const { return m_loadError; }
    const QList<ExecutionRunSummary>& recentActivity() const { return m_recentActivity; }
    std::optional<QString> armRefusalMessage() const { return m_armRefusalMessage; }
    // A store refusal the user must hear of (a flow that could not be
    // deleted, a share that failed); the screen shows it and clears it.
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    ViewMode viewMode() const { return m_viewMode; }
    GroupingMode groupingMode() const { return m_groupingMode; }
    QString searchText() const { return m_searchText; }
    LibraryFilter libraryFilter() const { return m_libraryFilter; }
    std::optional<QString> triggerFilter() const { return m_triggerFilter; }
    QSet<NodeCategory> categoryFilters() const { return m_categoryFilters; }
    bool allTriggersDisabled() const { return m_allTriggersDisabled; }
    SortField sortField() const { return m_sortField; }
    bool sortAscending() const { return m_sortAscending; }
    RunRegistry& runRegistry() const { return m_deps.runRegistry; }
    const WallClock& wallClock() const { return m_deps.wallClock; }
    // Live flows of the library's node types and clock, not listed yet: one
    // read from a snapshot, and a new empty one.
    std::unique_ptr<Workflow> makeWorkflow(const WorkflowSnapshot& snapshot) const;
    std::unique_ptr<Workflow> makeWorkflow(const QString& name) const;
    LibraryStoreWorker& storeWorker() const { return *m_worker; }

    void setOpenFolderID(const std::optional<QUuid>& id);
    void setDraggingWorkflowID(const std::optional<QUuid>& id);
    void setArmRefusalMessage(const std::optional<QString>& message);
    void setErrorMessage(const std::optional<QString>& message);
    // Every assignment is written to the preferences, equal or not.
    void setViewMode(ViewMode mode);
    void setGroupingMode(GroupingMode mode);
    void setSearchText(const QString& text);
    void setLibraryFilter(LibraryFilter filter);
    void setTriggerFilter(const std::optional<QString>& key);
    void setCategoryFilters(const QSet<NodeCategory>& categories);
    // Stored and written to the preference only when it changes; never arms
    // or disarms (the master switch, toggleAllTriggers, does).
    void setAllTriggersDisabled(bool disabled);
    void setSortField(SortField field);
    void setSortAscending(bool ascending);

    // The flow an editor has open: a load never replaces its fields or frees
    // it (the application answers from its router).
    std::function<std::optional<QUuid>()> editorFlowID;

    // --- loading and run figures ---
    // Reads flows, folders and run figures again; returns at once. Flow
    // objects are kept by id: listed flows are refreshed in place, flows
    // added since the load began stay, the rest are released.
    void load();
    void reload() { load(); }
    FlowStatus status(const Workflow& flow) const;
    // Debounced: 0.5 s after the last request, at most 2.0 s after the first.
    void scheduleActivityRefresh();

    // --- operations ---
    Workflow* createWorkflow();
    // Refused (and logged) for an id already listed: one id, one object.
    bool addWorkflow(std::unique_ptr<Workflow> flow);
    void toggleEnabled(const QUuid& id);
    void toggleFavorite(const QUuid& id);
    // Disarms every flow first, then deletes each row in one transaction (its
    // nodes, connections and runs go with it) and the runs' files after it.
    // A flow the store refused stays listed and, when it was enabled, is armed
    // and stored enabled again; the first refusal is returned and shown.
    // Removed flow objects are destroyed on the next turn of the event loop.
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

    // --- derived lists (computed on each read) ---
    QList<Workflow*> sortedWorkflows() const;
    QList<Workflow*> searchedWorkflows() const;
    QList<Workflow*> applyFilters(const QList<Workflow*>& flows) const;
    QList<Workflow*> filteredWorkflows() const;
    bool hasActiveFilters() const;
    bool isSearching() const { return !query().isEmpty(); }
    QList<FlowCluster> clusters() const;
    TableSections tableSections() const;
    qint64 totalRuns() const;
    FilterCounts filterCounts() const;
    QHash<QString, int> triggerGroupCounts() const;
    void toggleCategory(NodeCategory category);
    // The search text without spaces and tabs at either end.
    QString query() const;
    // The folder a flow is shown in: its folder when that exists, else none
    // (a folder id naming no folder counts as ungrouped).
    std::optional<QUuid> effectiveFolderID(const Workflow& flow) const;

signals:
    void workflowsChanged();
    void foldersChanged();
    void openFolderIDChanged();
    void draggingWorkflowIDChanged();
    void runCountsChanged();
    void failureCountsChanged();
    void recentRunStatusesChanged();
    void isLoadingChanged(bool loading);
    void loadErrorChanged();
    void recentActivityChanged();
    void armRefusalMessageChanged();
    void errorMessageChanged();
    void viewModeChanged();
    void groupingModeChanged();
    void searchTextChanged();
    void libraryFilterChanged();
    void triggerFilterChanged();
    void categoryFiltersChanged();
    void allTriggersDisabledChanged();
    void sortFieldChanged();
    void sortAscendingChanged();
    // A listed flow's name, flags, folder or nodes changed: what the derived
    // lists read.
    void flowsEdited();

private:
    struct Activity;
    struct Loaded;

    void setLoading(bool loading);
    void setRunCounts(const QHash<QUuid, qint64>& counts);
    void setFailureCounts(const QHash<QUuid, qint64>& counts);
    void setRecentRunStatuses(const QHash<QUuid, QList<RunStatusSample>>& samples);
    void setRecentActivity(const QList<ExecutionRunSummary>& runs);
    void applyActivity(const Activity& activity);
    void finishLoad(quint64 generation, Loaded loaded);
    void refreshActivity();
    void readPreferences();
    // A store write that failed: logged, and a load sets the lists right.
    void storeFailed(const QString& what, const QString& reason);
    void writeInBackground(const QString& what, std::function<std::expected<void, QString>()> write);
    void insertFront(std::unique_ptr<Workflow> flow);
    std::unique_ptr<Workflow> watched(std::unique_ptr<Workflow> flow);
    QSet<QUuid> runningIDs() const;
    // The costly parts of the derived lists (the sorted and searched flows,
    // each flow's trigger display), kept until the model announces a change
    // or the event loop turns (a node's settings can change without telling
    // the library): the page, the grid and the table read them once.
    struct Derived {
        std::optional<QList<Workflow*>> searched;
        QHash<const Workflow*, TriggerDisplay> triggers;
    };
    const TriggerDisplay& triggerOf(const Workflow& flow) const;
    QList<Workflow*> computeSearched() const;
    void keepDerivedForThisTurn() const;
    void forgetDerived();

    Dependencies m_deps;
    std::unique_ptr<LibraryStoreWorker> m_worker;
    std::unique_ptr<LibraryImport> m_import;
    std::vector<std::unique_ptr<Workflow>> m_workflows;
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
    ViewMode m_viewMode = ViewMode::Card;
    GroupingMode m_groupingMode = GroupingMode::Trigger;
    QString m_searchText;
    LibraryFilter m_libraryFilter = LibraryFilter::All;
    std::optional<QString> m_triggerFilter;
    QSet<NodeCategory> m_categoryFilters;
    bool m_allTriggersDisabled = false;
    SortField m_sortField = SortField::Name;
    bool m_sortAscending = true;

    // Loads in flight, and the flows added while any of them runs: a load
    // that began before a flow was added keeps it.
    quint64 m_loadGeneration = 0;
    QHash<QUuid, quint64> m_addedAtGeneration;
    QHash<QUuid, quint64> m_folderAddedAtGeneration;
    // Flows the library changed (flags, folder) while a load could be
    // running: that load's older values do not overwrite them.
    QHash<QUuid, quint64> m_editedAtGeneration;
    std::optional<double> m_activityRefreshPendingSince;
    mutable Derived m_derived;
    mutable bool m_forgetQueued = false;
    const QUuid m_activityTimer = QUuid::createUuid();
};
