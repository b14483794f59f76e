// The flow editor screen apart from its drawing: switching between two open
// flows of 200 nodes (the old screen saves and stores its camera, the new one
// builds its models and restores its camera), and one update of what the
// overlays show with 1,000 flows in the library. Compare the switch with the
// store's own save and load of such a flow (store_flows).
#include "ai/aiservicefactory.h"
#include "app/appservices.h"
#include "app/executorregistration.h"
#include "engine/nodeexecutorregistry.h"
#include "model/runferrowispspec.h"
#include "model/workflow.h"
#include "platform/colorschemeprovider.h"
#include "platform/desktopopener.h"
#include "platform/preferences.h"
#include "platform/reducemotionprovider.h"
#include "platform/timeoutscheduling.h"
#include "store/autosavemanager.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/workflowsharer.h"
#include "store/workflowstore.h"
#include "ui/common/approuter.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editorscreen/editorpresenter.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/libraryimport.h"
#include "ui/library/libraryarming.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "ui/common/clipboardwriter.h"

#include <benchmark/benchmark.h>

namespace {

const QDateTime kCreated = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC);

// A chain of `nodes` ordinary nodes; `calls` adds a sub-flow node calling them.
WorkflowSnapshot flowOf(int nodes, int index, const QList<QUuid>& calls = {})
{
    WorkflowSnapshot flow;
    flow.id = QUuid::createUuid();
    flow.name = QStringLiteral("Flow %1").arg(index);
    flow.createdAt = kCreated;
    flow.updatedAt = kCreated.addSecs(index);
    QUuid previous;
    for (int i = 0; i < nodes; ++i) {
        WorkflowNodeData node;
        node.id = QUuid::createUuid();
        node.typeID = i == 0 ? QStringLiteral("trigger.input") : QStringLiteral("utility.log");
        node.position = QPointF(120.0 * i, 80.0);
        node.config = {{"message", QStringLiteral("step %1").arg(i)}, {"level", QStringLiteral("info")}};
        flow.nodes.insert(node.id, node);
        if (!previous.isNull()) {
            const Connection connection{QUuid::createUuid(), previous, "outlet_output", node.id, "inlet_input"};
            flow.connections.insert(connection.id, connection);
        }
        previous = node.id;
    }
    if (!calls.isEmpty()) {
        RunFerrowispSpec spec;
        for (const QUuid& id : calls) {
            RunFerrowispSpec::Invocation call;
            call.id = QUuid::createUuid();
            call.workflowID = id;
            call.cachedName = QStringLiteral("called");
            spec.invocations << call;
        }
        spec.assignNamespaces();
        WorkflowNodeData node;
        node.id = QUuid::createUuid();
        node.typeID = QStringLiteral("action.run_ferrowisp");
        node.config = {{"runSpec", spec.configValue()}};
        flow.nodes.insert(node.id, node);
    }
    return flow;
}

struct Library {
    Library()
        : registered((registerApplicationRegistries(NodeExecutorRegistry::shared(), true, nullptr), true)), db(folder.filePath("bench.db")), store(db),
          preferences(std::make_unique<QSettings>(folder.filePath("prefs.ini"), QSettings::IniFormat)),
          services(AppServices::Options{.testRun = true,
                                        .scheduler = std::make_unique<QtTimeoutScheduler>(),
                                        .colorScheme = colorScheme}),
          libraryArming(services.coordinator()),
          home({store, services.flowWrites(), services.flowList(), services.executions(), services.runs(), preferences, libraryArming,
                UiClock::system(), services.types(), services.clock(), services.notifications(), services.imports(),
                services.liveFlows()})
    {
    }
    EditorPresenter::Dependencies dependencies()
    {
        return EditorPresenter::Dependencies{
            .coordinator = services.coordinator(),
            .webhooks = services.webhooks(),
            .fileWatches = services.fileWatches(),
            .scheduler = services.scheduler(),
            .database = db,
            .unstored = services.unstoredEdits(),
            .preferences = preferences,
            .handoff = handoff,
            .copyToasts = services.copyToasts(),
            .clipboard = clipboard,
            .imports = services.imports(),
            .reads = services.reads(),
            .opener = opener,
            .reduceMotion = motion,
            .uiClock = UiClock{services.uiClock().now, &services.scheduler()},
            .model = services.editorModel(),
            .aiProviders = {},  // no builder
            // The application's: keys from the keychain (no request is made).
            .builderClients =
                [](const AIProviderConfig& record, std::stop_token stop) {
                    return makeKeychainAIService(record, std::move(stop));
                },
        };
    }

    bool registered;
    QTemporaryDir folder;
    DatabaseManager db;
    WorkflowStore store;
    Preferences preferences;
    FixedColorSchemeProvider colorScheme;
    AppServices services;
    SystemFlowFileHandoff handoff;
    SystemClipboardWriter clipboard;
    SystemDesktopOpener opener;  // nothing is opened while measuring
    FixedReduceMotionProvider motion{false};
    CoordinatorLibraryArming libraryArming;
    HomeViewModel home;
    AppRouter router;
};

void BM_SwitchBetweenTwoFlowsOf200Nodes(benchmark::State& state)
{
    Library library;
    const WorkflowSnapshot a = flowOf(200, 0);
    const WorkflowSnapshot b = flowOf(200, 1);
    library.home.import().importWorkflows({a, b});
    Workflow* flows[2] = {library.home.workflow(a.id), library.home.workflow(b.id)};
    int shown = 0;
    auto screen = std::make_unique<EditorPresenter>(*flows[0], library.router, library.home, library.dependencies());
    screen->show();
    for (auto _ : state) {
        // An edit, so the leaving save has something to write.
        flows[shown]->touch();
        screen->canvasVM().setScale(1.0 + 0.1 * shown);
        screen->leave();
        screen->autoSave().waitForWrites();
        screen.reset();
        shown = 1 - shown;
        screen = std::make_unique<EditorPresenter>(*flows[shown], library.router, library.home,
                                                   library.dependencies());
        screen->show();
    }
    screen.reset();
}
BENCHMARK(BM_SwitchBetweenTwoFlowsOf200Nodes)->Unit(benchmark::kMillisecond);

void BM_OverlayUpdateWith1000Flows(benchmark::State& state)
{
    Library library;
    QList<WorkflowSnapshot> flows;
    QList<QUuid> ids;
    for (int i = 0; i < 1000; ++i) {
        flows << flowOf(3, i);
        ids << flows.last().id;
    }
    // The open flow calls three flows of the library and one that is gone.
    const WorkflowSnapshot open = flowOf(20, 1000, {ids[10], ids[500], ids[999], QUuid::createUuid()});
    flows << open;
    library.home.import().importWorkflows(flows);
    EditorPresenter screen(*library.home.workflow(open.id), library.router, library.home, library.dependencies());
    screen.show();
    for (auto _ : state) {
        benchmark::DoNotOptimize(screen.removedTypesMessage());
        benchmark::DoNotOptimize(screen.missingSubflowWarning());
        benchmark::DoNotOptimize(screen.validationMessage());
        benchmark::DoNotOptimize(screen.calledFlowsSignature());
        benchmark::DoNotOptimize(screen.queueView());
        benchmark::DoNotOptimize(screen.viewedRunText());
        benchmark::DoNotOptimize(EditorPresenter::zoomChipText(screen.canvasVM().scale()));
    }
    screen.leave();
}
BENCHMARK(BM_OverlayUpdateWith1000Flows)->Unit(benchmark::kMicrosecond);

}  // namespace
