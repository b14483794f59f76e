// The node inspector in a large flow: switching the selection between nodes
// (dispatch, header, sections of a 20-field node, the variable walk over its
// upstream nodes, the dependency check) and the flow summary's library.
#include "ai/aiprovidermanager.h"
#include "catalog/nodetyperegistry.h"
#include "model/docsserver.h"
#include "model/runferrowispspec.h"
#include "model/workflow.h"
#include "platform/backgroundqueue.h"
#include "platform/notificationcenter.h"
#include "platform/desktopopener.h"
#include "platform/preferences.h"
#include "platform/wallclock.h"
#include "store/databasemanager.h"
#include "store/workflowstore.h"
#include "support/editormodel.h"
#include "ui/common/clipboardwriter.h"
#include "ui/common/copytoastmanager.h"
#include "ui/common/sharedflowlist.h"
#include "ui/editor/workflowuistate.h"
#include "ui/inspector/flowsummaryinspectorview.h"
#include "ui/inspector/inspectorpresenter.h"
#include "ui/inspector/inspectorservices.h"
#include "ui/inspector/inspectorstorequeue.h"
#include "ui/inspector/nodeinspectorview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class NoClipboard final : public ClipboardWriter {
public:
    void writeText(const QString&) override { }
    QString readText() const override { return {}; }
};

class NoOpener final : public DesktopOpening {
public:
    bool openUrl(const QUrl&, std::stop_token) override { return true; }
    bool revealFile(const QString&, std::stop_token) override { return true; }
};

PortDefinition port(const QString& id, PortDirection direction)
{
    PortDefinition p;
    p.id = id;
    p.label = id;
    p.direction = direction;
    return p;
}

// A 500-node, 600-connection flow. Nodes 0 and 1 are 20-field nodes of a
// type with a command-line tool, each with 20 upstream nodes of their own
// (every upstream node declares three variables); the rest are plain steps.
struct Bench {
    Bench()
    {
        NodeTypeDefinition step;
        step.id = "bench.step";
        step.name = "Step";
        step.category = NodeCategory::Action;
        step.ports = {port("inlet_in", PortDirection::Inlet), port("outlet_out", PortDirection::Outlet)};
        step.outputVariables = {{"a", "A"}, {"b", "B"}, {"c", "C"}};
        types.registerDefinition(step);
        NodeTypeDefinition form = step;
        form.id = "bench.form";
        form.name = "Form";
        form.systemDependency = SystemDependency{"ferrowisps-bench-missing-tool", "apt install it", {}};
        for (int f = 0; f < 20; ++f) {
            ConfigFieldSchema field;
            field.id = QStringLiteral("f%1").arg(f);
            field.label = QStringLiteral("Field %1").arg(f);
            if (f >= 12)
                field.group = QStringLiteral("More");
            form.configSchema.append(field);
        }
        types.registerDefinition(form);

        flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Bench"), types, SystemClock::shared());
        QList<QUuid> ids;
        for (int i = 0; i < 500; ++i) {
            auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), i < 2 ? "bench.form" : "bench.step",
                                                       QPointF(i * 240, 0), AnyCodable::Map{});
            flow->putNode(node);
            ids << node->id();
        }
        int connections = 0;
        const auto link = [&](int from, int to) {
            flow->putConnection({QUuid::createUuid(), ids[from], "outlet_out", ids[to], "inlet_in"});
            ++connections;
        };
        // 20 upstream nodes in a chain into each form node.
        for (int target = 0; target < 2; ++target) {
            const int first = 2 + target * 20;
            for (int i = first; i < first + 19; ++i)
                link(i, i + 1);
            link(first + 19, target);
        }
        // The rest of the 600 connections among the plain steps (a chain, then
        // skips), none into the form nodes' upstream chains.
        for (int k = 0; connections < 600; ++k) {
            const int from = 42 + k % 457;
            link(from, std::min(499, from + 1 + k / 457));
        }
        formIDs = {ids[0], ids[1]};

        editor = std::make_unique<BenchEditorModel>(types, flow);
        model = editor->model.get();
        uiState = std::make_unique<WorkflowUIState>(flow->id(), preferences);
        flowList = std::make_unique<SharedFlowList>(SharedFlowList::Dependencies{
            .read = [store = std::make_shared<WorkflowStore>(*editor->db)]()
                -> std::expected<QList<WorkflowSnapshot>, QString> {
                auto flows = store->loadAllSnapshots();
                if (!flows)
                    return std::unexpected(flows.error().errorDescription());
                return std::move(*flows);
            },
            .reads = flowReads,
            .notifications = flowNotifications,
        });
        services = std::make_unique<InspectorServices>(InspectorServices::Dependencies{
            .preferences = preferences,
            .database = *editor->db,
            .clipboard = clipboard,
            .copyToasts = toasts,
            .opener = opener,
            .docs = docs,
            .reads = reads,
            .flowWrites = writes,
            .flowList = *flowList,
            // What the application hands in: the desktop's own services.
            .paths = std::make_shared<FileDialogPathChooser>(),
            .bluetooth = std::make_shared<SystemBluetoothSnapshot>(),
            .permissions = std::make_shared<SystemPermissionProber>(),
            .applicationFolders = defaultApplicationFolders(),
            .runningApps = systemRunningApps,
            .now = [] { return QDateTime::currentDateTime(); },
            .motion = FoldMotion{UiClock::system()},
            .webhookInterfaces = WebhookUsage::systemInterfaces,
        });
        panel = std::make_unique<NodeInspectorView>(*model, *uiState, nullptr, *services);
        panel->resize(300, 900);
        panel->show();
    }

    QTemporaryDir folder;
    Preferences preferences{std::make_unique<QSettings>(folder.filePath("prefs.ini"), QSettings::IniFormat)};
    NodeTypeRegistry types;
    std::shared_ptr<Workflow> flow;
    QList<QUuid> formIDs;
    NoClipboard clipboard;
    CopyToastManager toasts{UiClock::system()};
    NoOpener opener;
    DocsServer docs;
    BackgroundQueue reads{QStringLiteral("inspector-reads"), 2};
    std::unique_ptr<BenchEditorModel> editor;
    // The flow store's ordered writer: it goes before the editor's database.
    BackgroundQueue writes{QStringLiteral("flow-writes"), 1};
    // The shared read of the stored flows (the sub-flow pickers' names), on
    // a pool that also goes before the editor's database.
    BackgroundQueue flowReads{QStringLiteral("flow-reads"), 1};
    NotificationCenter flowNotifications;
    std::unique_ptr<SharedFlowList> flowList;
    WorkflowViewModel* model = nullptr;
    std::unique_ptr<WorkflowUIState> uiState;
    std::unique_ptr<InspectorServices> services;
    std::unique_ptr<NodeInspectorView> panel;
};

// Selecting the other 20-field node: the old panel goes, the new one is
// built with its header, banners, every section, the variable walk and the
// dependency check.
void BM_SelectAnotherNodeIn500NodeFlow(benchmark::State& state)
{
    Bench bench;
    int i = 0;
    for (auto _ : state) {
        bench.model->selection().setNodeIDs({bench.formIDs[i++ % 2]});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["variables"] = double(fieldVariables(*bench.model, bench.formIDs[0]).size());
}
BENCHMARK(BM_SelectAnotherNodeIn500NodeFlow)->Unit(benchmark::kMillisecond);

// 1,000 stored flows, 50 of them calling the open one.
QList<WorkflowSnapshot> library(const QUuid& called)
{
    QList<WorkflowSnapshot> flows;
    for (int i = 0; i < 1000; ++i) {
        WorkflowSnapshot flow;
        flow.id = QUuid::createUuid();
        flow.name = QStringLiteral("Flow %1").arg(1000 - i);
        for (int n = 0; n < 5; ++n) {
            WorkflowNodeData node;
            node.id = QUuid::createUuid();
            node.typeID = n == 0 && i % 20 == 0 ? QStringLiteral("action.run_ferrowisp") : QStringLiteral("bench.step");
            if (node.typeID == QLatin1String("action.run_ferrowisp")) {
                RunFerrowispSpec spec;
                RunFerrowispSpec::Invocation call;
                call.id = QUuid::createUuid();
                call.workflowID = called;
                call.namespace_ = QStringLiteral("sub");
                spec.invocations = {call};
                node.config.insert(QStringLiteral("runSpec"), AnyCodable(spec.configValue()));
            }
            flow.nodes.insert(node.id, node);
        }
        flows.append(flow);
    }
    return flows;
}

// The flow summary's main-thread part once the load is in: the calling
// flows found, sorted and shown as rows.
void BM_FlowSummaryAppliesLibraryOf1000Flows(benchmark::State& state)
{
    Bench bench;
    const QList<WorkflowSnapshot> flows = library(bench.flow->id());
    bench.model->selection().clear();
    auto* summary = qobject_cast<FlowSummaryInspectorView*>(bench.panel->content());
    if (!summary) {
        state.SkipWithError("the summary is not shown");
        return;
    }
    for (auto _ : state)
        summary->applyLibrary(bench.flow->id(), flows);
    state.counters["used_by"] = double(summary->usedBy().size());
}
BENCHMARK(BM_FlowSummaryAppliesLibraryOf1000Flows)->Unit(benchmark::kMillisecond);

// Of that, the list alone: the calling flows found among 1,000 and sorted.
void BM_UsedByListOf1000Flows(benchmark::State& state)
{
    const QUuid called = QUuid::createUuid();
    const QList<WorkflowSnapshot> flows = library(called);
    for (auto _ : state)
        benchmark::DoNotOptimize(usedByFlows(flows, called));
}
BENCHMARK(BM_UsedByListOf1000Flows)->Unit(benchmark::kMillisecond);

// The worker's part: every stored flow read as snapshots.
void BM_FlowSummaryLoadOf1000StoredFlows(benchmark::State& state)
{
    Bench bench;
    WorkflowStore store(*bench.editor->db, SystemClock::shared());
    QList<WorkflowSnapshot> flows = library(bench.flow->id());
    for (WorkflowSnapshot& flow : flows)
        flow.createdAt = flow.updatedAt = QDateTime::currentDateTimeUtc();
    if (!store.saveAll(flows)) {
        state.SkipWithError("saving the library failed");
        return;
    }
    for (auto _ : state) {
        auto loaded = store.loadAllSnapshots();
        if (!loaded || loaded->size() != 1000)
            state.SkipWithError("loading the library failed");
    }
}
BENCHMARK(BM_FlowSummaryLoadOf1000StoredFlows)->Unit(benchmark::kMillisecond);

}  // namespace
