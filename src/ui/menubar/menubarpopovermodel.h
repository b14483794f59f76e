#pragma once

#include "ai/aiproviderconfig.h"
#include "model/workflowsnapshot.h"
#include "platform/optionalservice.h"
#include "platform/required.h"
#include "platform/requiredshared.h"
#include "store/executionrunsummary.h"
#include "ui/menubar/menubarflowfilter.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class AIProviderManager;
class BackgroundQueue;
class KeepAwakeControlling;
class ExecutionStore;
class NodeTypeRegistry;
class Preferences;
class RunRegistry;
class SharedFlowList;
class TriggerCoordinator;
class WallClock;
class Workflow;

// What the tray popover shows about the flows, read once per opening: every
// flow (from the library list the screens share, so a flow saved while the
// popover is open shows), per-flow run and failure counts, each flow's last
// ten run samples and the trigger pause as it stood when the popover opened;
// the models of the default AI provider; and the popover's work: runs by
// hand, the trigger switch, the provider and model choice. It also holds the
// opening's filters (search text, status chip, categories) and the sections
// they leave, and reads what the quick controls show (the preferences, the
// providers, the keep-awake holds). Whether a flow runs now is the run
// registry's: the model only keeps the set of running flows its change
// notices leave.
class MenuBarPopoverModel : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        // The stored flows, read once for every screen that lists them.
        Required<SharedFlowList> flows;
        // Shared with the load's job, so a popover that closes mid-load never
        // leaves it reading through a store that is gone (the application's
        // one ExecutionStore goes in with a non-owning pointer).
        RequiredShared<ExecutionStore> executions;
        Required<Preferences> preferences;
        // Where the reads run; its owner waits for them before the stores
        // and the provider manager go.
        Required<BackgroundQueue> reads;
        // The catalogue and clock of the flows it lists; both outlive it.
        Required<const NodeTypeRegistry> types;
        Required<const WallClock> clock;
        // Optional by design: without a provider list there is no provider
        // or model to choose.
        OptionalService<AIProviderManager> providers;
        // Which flows run now, for the sections. Optional by design: without
        // it no flow runs.
        OptionalService<RunRegistry> runs;
        // Runs by hand, disarms and arms. Optional by design: without it
        // those intents do nothing (a model that only reads).
        OptionalService<TriggerCoordinator> coordinator;
        // The holds the keep-awake row ends. Optional by design: without it
        // there is nothing to end and the row shows no holds.
        OptionalShared<KeepAwakeControlling> keepAwake;
        // The agent-access routine: writes "mcpAgentRunsEnabled", then the
        // server and the login item follow it. Optional by design: without
        // it the switch does nothing.
        OptionalCall<void(bool)> setAgentAccess;
        // Registers (true) or unregisters the MCP login item. Optional by
        // design: without it only the preference is written.
        OptionalCall<void(bool)> updateLoginItem;
    };

    // What the quick controls and the footer show, read afresh at each ask.
    struct QuickControls {
        QSet<QString> toggledSections;
        bool agentAccess = false;
        bool loginItemEnabled = false;
        std::optional<AIProviderConfig> provider;  // the default one
        bool anyProvider = false;
        bool webhookEnabled = true;
        QString webhookBinding;
        quint16 webhookPort = 0;
        int keepAwakeHolds = 0;
        std::optional<double> keepAwakeRemaining;
        // The count the detail shows (read again beside a hold without a deadline).
        int keepAwakeDetailHolds = 0;
        bool triggersPaused = false;
    };

    explicit MenuBarPopoverModel(Dependencies dependencies, QObject* parent = nullptr);
    ~MenuBarPopoverModel() override;

    // Every stored flow, most recently updated first (the store's order).
    QList<const Workflow*> workflows() const;
    const Workflow* workflow(const QUuid& id) const;
    // The live flows, for views that follow them (the rows' pipeline dots).
    QList<Workflow*> liveWorkflows();
    Workflow* liveWorkflow(const QUuid& id) const { return m_byID.value(id); }

    // --- filters and sections ---
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    MenuBarFlowFilter::StatusFilter statusFilter() const { return m_statusFilter; }
    // A second choice of the chosen chip goes back to every flow.
    void chooseStatusFilter(MenuBarFlowFilter::StatusFilter filter);
    const std::set<NodeCategory>& categoryFilters() const { return m_categoryFilters; }
    void toggleCategory(NodeCategory category);
    // The flows that pass the filters, in the model's order.
    QList<const Workflow*> filteredFlows() const;
    // The filtered flows in their sections (running, favourites, trigger
    // groups), and which sections the user has toggled from their default.
    QList<MenuBarFlowSection> sections() const;
    QSet<QString> toggledSections() const;
    // The flows running now, as the registry tells: gathered once per change
    // of its runs, so the sections and every row read the same set.
    const QSet<QUuid>& runningIDs() const { return m_running; }

    // --- quick controls ---
    QuickControls quickControls() const;
    QList<AIProviderConfig> providerChoices() const;
    QString webhookBinding() const;
    // A flow without stored runs has no entry: read it as 0 / no samples.
    const QHash<QUuid, qint64>& failureCounts() const { return m_failureCounts; }
    const QHash<QUuid, qint64>& runCounts() const { return m_runCounts; }
    const QHash<QUuid, QList<RunStatusSample>>& recentRunStatuses() const { return m_recentRunStatuses; }
    // Every stored run, those of flows deleted since included.
    qint64 totalRuns() const { return m_totalRuns; }
    bool isLoading() const { return m_isLoading; }
    bool globalPause() const { return m_globalPause; }

    // Reads on a worker, one read after another: the flows, the run counts,
    // the failure counts, then the last ten samples per flow. Each result is
    // stored on this object's thread as soon as it is read, so the flows show
    // before the counts; a failed read leaves only its own field empty. A
    // read that ends after the model is gone touches nothing. The flows are
    // taken again whenever the shared list is read again.
    void load();

    // The default provider's models, as that provider last listed them (its
    // manager keeps them a while); empty while none is the default or before
    // they arrive. Asked for when the model is made and again whenever
    // another provider becomes the default; an answer about a provider that
    // is no longer the default is dropped.
    const QStringList& availableModels() const { return m_availableModels; }
    void loadModels();

    // Asks the default provider's manager to make another provider the
    // default, or the default provider to use another model.
    void selectProvider(const QUuid& id);
    void selectModel(const QString& model);

    // The trigger switch: pauses every trigger, or lifts the pause and arms
    // the enabled flows this opening loaded (not every stored flow).
    void toggleAllTriggers();
    // A row's run button. The coordinator decides: a run started here stops,
    // a flow that already runs is left alone, otherwise a run starts.
    // manualRunsChanged follows at once and again when the run has left the
    // coordinator's manual runs.
    void runManually(const QUuid& id);
    bool isManualRunGoing(const QUuid& id) const;

    // The quick controls' intents; each writes its preference (or asks its
    // routine), and whoever shows the preference follows its change notice.
    void toggleSection(const QString& id);
    void setAgentAccess(bool enabled);
    // Only ever registered while agent access is on.
    void setLoginItemEnabled(bool enabled);
    void setWebhookEnabled(bool enabled);
    void setWebhookBinding(const QString& binding);
    // Ends every hold on the computer's sleep.
    void letComputerSleep();

signals:
    void workflowsChanged();
    void failureCountsChanged();
    void runCountsChanged();
    void recentRunStatusesChanged();
    void totalRunsChanged();
    void isLoadingChanged(bool loading);
    void availableModelsChanged();
    void manualRunsChanged();
    // A filter changed (the sections change with it).
    void filtersChanged();
    // The user toggled a section from its default.
    void sectionsChanged();
    // Which flows run changed.
    void runningChanged();
    // What quickControls() reads may have changed.
    void quickControlsChanged();

private:
    void setLoading(bool loading);
    void takeFlows(const QList<WorkflowSnapshot>& snapshots);
    void readCounts();
    // Runs `apply` once this opening's flows are in (at once when they are).
    void afterFlows(std::function<void()> apply);

    SharedFlowList& m_flows;
    std::shared_ptr<ExecutionStore> m_executionStore;
    Preferences& m_preferences;
    BackgroundQueue& m_reads;
    const NodeTypeRegistry& m_types;
    const WallClock& m_clock;
    AIProviderManager* m_providers;
    RunRegistry* m_runs;
    TriggerCoordinator* m_coordinator;
    std::shared_ptr<KeepAwakeControlling> m_keepAwake;
    std::function<void(bool)> m_setAgentAccess;
    std::function<void(bool)> m_updateLoginItem;
    QStringList m_availableModels;
    std::optional<QUuid> m_modelsFor;
    quint64 m_modelGeneration = 0;
    std::vector<std::unique_ptr<Workflow>> m_workflows;
    QHash<QUuid, Workflow*> m_byID;
    QHash<QUuid, MenuBarFlowSection::GroupInfo> m_groups;  // per flow, fixed for an opening
    QSet<QUuid> m_running;
    QString m_searchText;
    MenuBarFlowFilter::StatusFilter m_statusFilter = MenuBarFlowFilter::StatusFilter::All;
    std::set<NodeCategory> m_categoryFilters;
    QHash<QUuid, qint64> m_failureCounts;
    QHash<QUuid, qint64> m_runCounts;
    QHash<QUuid, QList<RunStatusSample>> m_recentRunStatuses;
    qint64 m_totalRuns = 0;
    bool m_isLoading = true;
    // This opening's counts, read beside its flows, wait for them.
    bool m_flowsArrived = false;
    std::vector<std::function<void()>> m_awaitingFlows;
    const bool m_globalPause;
};
