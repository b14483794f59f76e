// The tray popover over 1,000 flows of 20 nodes and 100,000 stored runs (the
// run history of the library's figures benchmark), offscreen: from the click
// to a filled list (a new view and model, the store's four reads on a worker,
// the flows made live, the sections and the rows in view), beside the store's
// own four reads; and one keystroke in the search field.
#include "../tests/support/builtinregistryscope.h"
#include "../tests/support/coordinatordependencies.h"
#include "../tests/support/manualclock.h"
#include "../tests/support/manualtimeoutscheduler.h"
#include "support/nokeepawake.h"

#include "catalog/nodetypeids.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/runregistry.h"
#include "engine/selfeventsuppressor.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "platform/notificationcenter.h"
#include "platform/backgroundqueue.h"
#include "platform/preferences.h"
#include "platform/reducemotionprovider.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "model/workflow.h"
#include "store/workflowstore.h"
#include "triggers/triggercoordinator.h"
#include "ui/common/sharedflowlist.h"
#include "ui/menubar/menubarflowlist.h"
#include "ui/menubar/menubarpopovermodel.h"
#include "ui/menubar/menubarpopoverview.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Popover {
    static constexpr int kFlows = 1000;
    static constexpr int kNodes = 20;
    static constexpr int kRunFlows = 10;
    static constexpr int kRunsPerFlow = 10'000;

    Popover()
        : database(folder.filePath(QStringLiteral("bench.db"))),
          preferences(std::make_unique<QSettings>(folder.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat))
    {
        auto deps = coordinatorDependencies(
            *store, *executions, registry, preferences, executors, scope.registry(), clock, scheduler, breaker,
            suppressor, center, pool, [](const WorkflowNodePtr&) -> std::unique_ptr<TriggerProtocol> { return nullptr; });
        coordinator = std::make_unique<TriggerCoordinator>(std::move(deps));

        const QString triggers[] = {NodeTypeID::triggerSchedule, NodeTypeID::triggerWebhook,
                                    NodeTypeID::triggerDirectoryChanged, NodeTypeID::triggerClipboard, QString()};
        const QDateTime created = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC);
        QList<QUuid> ids;
        for (int i = 0; i < kFlows; ++i) {
            WorkflowSnapshot flow;
            flow.id = QUuid::createUuid();
            flow.name = QStringLiteral("Flow %1").arg(i);
            flow.isEnabled = i % 3 != 0;
            flow.isFavorite = i % 50 == 0;
            flow.createdAt = created;
            flow.updatedAt = created.addSecs(i);
            for (int n = 0; n < kNodes; ++n) {
                WorkflowNodeData node;
                node.id = QUuid::createUuid();
                const QString& trigger = triggers[i % 5];
                node.typeID = n == 0 && !trigger.isEmpty() ? trigger : QStringLiteral("utility.log");
                node.position = QPointF(120.0 * n, 80.0);
                flow.nodes.insert(node.id, node);
            }
            if (!store->save(flow))
                qFatal("saving a flow failed");
            ids << flow.id;
        }

        auto session = database.session();
        auto filled = session->inTransaction([&]() -> std::expected<void, DatabaseError> {
            auto insert = session->prepare(
                "INSERT INTO executions (id, workflow_id, start_time, end_time, status, results_json) "
                "VALUES (?1, ?2, ?3, ?4, ?5, '{}')");
            for (int i = 0; i < kRunFlows * kRunsPerFlow; ++i) {
                insert->reset();
                insert->bindId(1, QUuid::createUuid())
                    .bindId(2, ids[(i % kRunFlows) * (kFlows / kRunFlows)])
                    .bindDouble(3, 1'700'000'000.0 + i)
                    .bindDouble(4, 1'700'000'000.5 + i)
                    .bindText(5, i % 7 == 0 ? "failed" : "completed");
                if (auto done = insert->run(); !done)
                    return done;
            }
            return {};
        });
        if (!filled)
            qFatal("filling the history failed: %s", qPrintable(filled.error().errorDescription()));
    }

    ~Popover()
    {
        reads.close();
        coordinator.reset();
        pool.waitForDone();
    }

    MenuBarPopoverServices services()
    {
        return MenuBarPopoverServices{
            .runs = registry,
            .types = scope.registry(),
            .motion = motion,
            .notifications = center,
            .clock = UiClock{[this] { return scheduler.now(); }, &scheduler},
            .now = [this] { return clock.now(); },
        };
    }

    std::unique_ptr<MenuBarPopoverModel> model()
    {
        return std::make_unique<MenuBarPopoverModel>(MenuBarPopoverModel::Dependencies{
            .flows = flowList,
            .executions = executions,
            .preferences = preferences,
            .reads = reads,
            .types = scope.registry(),
            .clock = clock,
            .runs = &registry,
            .coordinator = coordinator.get(),
            .keepAwake = keepAwake,
        });
    }

    // A new popover whose list is filled.
    std::unique_ptr<MenuBarPopoverView> open()
    {
        auto view = std::make_unique<MenuBarPopoverView>(model(), services(), MenuBarPopoverView::Actions{}, false);
        QEventLoop loop;
        QObject::connect(&view->model(), &MenuBarPopoverModel::isLoadingChanged, &loop, [&](bool loading) {
            if (!loading)
                loop.quit();
        });
        view->load();
        loop.exec();
        return view;
    }

    static Popover& shared()
    {
        static Popover popover;
        return popover;
    }

    QTemporaryDir folder;
    BuiltInRegistryScope scope;
    DatabaseManager database;
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    std::shared_ptr<WorkflowStore> store = std::make_shared<WorkflowStore>(database, clock);
    std::shared_ptr<ExecutionStore> executions =
        std::make_shared<ExecutionStore>(database, folder.filePath(QStringLiteral("blobs")));
    RunRegistry registry{clock};
    Preferences preferences;
    NodeExecutorRegistry executors;
    ManualTimeoutScheduler scheduler;
    TriggerLoopBreaker breaker{clock};
    SelfEventSuppressor suppressor{clock};
    NotificationCenter center;
    WorkerPool pool;
    FixedReduceMotionProvider motion{true};
    std::shared_ptr<NoKeepAwake> keepAwake = std::make_shared<NoKeepAwake>();
    std::unique_ptr<TriggerCoordinator> coordinator;
    BackgroundQueue reads{QStringLiteral("bench-reads"), 4};
    SharedFlowList flowList{{[store = store]() -> std::expected<QList<WorkflowSnapshot>, QString> {
                                 auto flows = store->loadAllSnapshots();
                                 if (!flows)
                                     return std::unexpected(flows.error().errorDescription());
                                 return std::move(*flows);
                             },
                             reads, center}};
};

// What the popover adds is this figure less the store's reads below.
void BM_PopoverOpenOn1000Flows(benchmark::State& state)
{
    Popover& popover = Popover::shared();
    for (auto _ : state) {
        auto view = popover.open();
        if (view->model().workflows().size() != Popover::kFlows || view->flowList()->builtRowCount() == 0)
            state.SkipWithError("the list did not fill");
        state.PauseTiming();
        view.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PopoverOpenOn1000Flows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The four reads the popover's model makes, one after another.
void BM_PopoverStoreReads(benchmark::State& state)
{
    Popover& popover = Popover::shared();
    for (auto _ : state) {
        const bool ok = popover.store->loadAllSnapshots().has_value() && popover.executions->runCounts().has_value()
            && popover.executions->failureCounts().has_value()
            && popover.executions->recentStatusSamples(10).has_value();
        if (!ok)
            state.SkipWithError("a read failed");
    }
}
BENCHMARK(BM_PopoverStoreReads)->Unit(benchmark::kMillisecond)->UseRealTime();

// One keystroke in the search field: filter, sections, list height, rows.
void BM_PopoverSearchKeystroke(benchmark::State& state)
{
    Popover& popover = Popover::shared();
    auto view = popover.open();
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        view->setSearchText(longer ? QStringLiteral("flow 4") : QStringLiteral("flow "));
    }
}
BENCHMARK(BM_PopoverSearchKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// Parts of the opening, on the main thread: the flows made live, and their
// trigger groups.
void BM_PopoverOpeningParts(benchmark::State& state)
{
    Popover& popover = Popover::shared();
    auto snapshots = popover.store->loadAllSnapshots().value();
    for (auto _ : state) {
        std::vector<std::unique_ptr<Workflow>> flows;
        flows.reserve(size_t(snapshots.size()));
        for (const WorkflowSnapshot& snapshot : snapshots)
            flows.push_back(Workflow::fromSnapshot(snapshot));
        if (state.range(0) == 1) {
            for (const auto& flow : flows)
                benchmark::DoNotOptimize(MenuBarFlowSection::triggerGroup(*flow));
        }
        state.PauseTiming();
        flows.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PopoverOpeningParts)->ArgName("withGroups")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
