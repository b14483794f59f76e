// The settings window: the AI Agents pane from its selection to its rows over
// a library of 1,000 flows of 20 nodes, and each pane from the selection to
// its first paint.
#include "ai/aiprovidermanager.h"
#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "mcp/mcpaccessroutine.h"
#include "mcp/mcpserver.h"
#include "mcp/mcptoolrunner.h"
#include "platform/colorschemeprovider.h"
#include "platform/mainthreadcall.h"
#include "platform/notificationcenter.h"
#include "platform/backgroundqueue.h"
#include "platform/preferences.h"
#include "platform/wallclock.h"
#include "store/credentialstore.h"
#include "store/databasemanager.h"
#include "store/workflowstore.h"
#include "triggers/webhookserver.h"
#include "ui/common/appearance.h"
#include "ui/common/clipboardwriter.h"
#include "ui/common/copytoastmanager.h"
#include "ui/common/sharedflowlist.h"
#include "ui/common/updateavailability.h"
#include "ui/common/updater.h"
#include "ui/settings/aiagentspane.h"
#include "ui/settings/settingsview.h"

#include "support/manualtimeoutscheduler.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

class NoTools final : public MCPToolRunner {
public:
    QList<MCPToolDescriptor> listTools() override { return {}; }
    MCPToolResult callTool(const QString&, const Arguments&) override { return {}; }
};

class MemoryProviders final : public ProviderConfigStore {
public:
    std::expected<std::optional<QByteArray>, Error> load() const override { return std::optional<QByteArray>("[]"); }
    std::expected<void, Error> save(const QByteArray&) override { return {}; }
};

class NoSecrets final : public CredentialStore {
public:
    std::expected<QString, SecretError> readSecret(const QString&) const override
    {
        return std::unexpected(SecretError::notFound());
    }
    std::expected<void, SecretError> writeSecret(const QString&, const QString&) override { return {}; }
    std::expected<void, SecretError> removeSecret(const QString&) override { return {}; }
};

class NoClipboard final : public ClipboardWriter {
public:
    void writeText(const QString&) override {}
    QString readText() const override { return {}; }
};

// Every service of the settings window over a database of `flows` flows of
// 20 nodes (a trigger and 19 actions, every third one that deletes files).
struct SettingsBench {
    explicit SettingsBench(int flows)
        : preferences(std::make_unique<QSettings>(folder.filePath("p.ini"), QSettings::IniFormat)),
          registry([](const SystemDependency&) { return true; }), database(folder.filePath("bench.db")),
          store(database), appearance(preferences, scheme), icons(preferences, scheme),
          updater(preferences,
                  std::make_unique<UpdateAvailabilityChecker>(std::nullopt, "1.0", nullptr, scheduler,
                                                              std::function<bool()>(), updateState),
                  updateState, false, QUrl("https://example.invalid/releases.html"), {}),
          webhooks(SystemClock::shared(), scheduler)
    {
        registerBuiltInNodeTypes(registry);
        QList<WorkflowSnapshot> all;
        for (int f = 0; f < flows; ++f) {
            WorkflowSnapshot flow;
            flow.id = QUuid::createUuid();
            flow.name = QStringLiteral("Flow %1").arg(flows - f);
            flow.createdAt = flow.updatedAt = QDateTime::currentDateTimeUtc();
            for (int i = 0; i < 20; ++i) {
                WorkflowNodeData node;
                node.id = QUuid::createUuid();
                node.typeID = i == 0 ? QStringLiteral("trigger.directory_changed")
                                     : (f % 3 == 0 && i == 19 ? QStringLiteral("action.delete_file")
                                                              : QStringLiteral("action.notification"));
                node.position = QPointF(120.0 * i, 80.0);
                flow.nodes.insert(node.id, node);
            }
            all.append(flow);
        }
        if (!store.saveAll(all))
            std::abort();

        // Agent access on, so every section is live (the server itself stays
        // off: it is not what is measured).
        preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
        MCPServer::Dependencies deps{
            .clock = SystemClock::shared(),
            .scheduler = scheduler,
            .runner = std::make_shared<NoTools>(),
            .agentRunsEnabled = [] { return false; },
            .tokens = MCPTokenStore(folder.filePath("data")),
            .port = 0,
        };
        mcp = std::make_unique<MCPServer>(std::move(deps));
        access = std::make_unique<MCPAccessRoutine>(preferences, *mcp, [](bool) {});
        AIProviderManager::Dependencies providerDeps{
            .store = std::make_shared<MemoryProviders>(),
            .clock = SystemClock::shared(),
        };
        providers = std::make_unique<AIProviderManager>(providerDeps);
    }

    SettingsServices services()
    {
        return SettingsServices{
            .preferences = preferences,
            .scheduler = scheduler,
            .reads = reads,
            .now = [] { return QDateTime::currentDateTimeUtc(); },
            .appearance = appearance,
            .icons = icons,
            .updater = updater,
            .updateState = updateState,
            .releaseNotesURL = QUrl(),
            .openURL = [](const QUrl&) {},
            .webhooks = webhooks,
            .providers = *providers,
            .credentials = secrets,
            .formClients = {},
            .keysInFallbackFile = [] { return false; },
            .mcp = *mcp,
            .access = *access,
            .updateLoginItem = [](bool) {},
            .tokens = MCPTokenStore(folder.filePath("data")),
            .claudeConfigPath = folder.filePath("Claude/claude_desktop_config.json"),
            .shimPath = QStringLiteral("/opt/Ferrowisps/ferrowisps-mcp"),
            .claudeDesktopPresent = [] { return false; },
            .database = database,
            .flowList = flowList,
            .flowWrites = flowWrites,
            .types = registry,
            .exposureApplied = [](const QUuid&, bool) {},
            .clipboard = clipboard,
            .toasts = toasts,
        };
    }

    QTemporaryDir folder;
    Preferences preferences;
    ManualTimeoutScheduler scheduler;
    NodeTypeRegistry registry;
    DatabaseManager database;
    WorkflowStore store;
    FixedColorSchemeProvider scheme;
    AppearanceController appearance;
    IconController icons;
    AmbientUpdateState updateState;
    Updater updater;
    WebhookServer webhooks;
    NoSecrets secrets;
    NoClipboard clipboard;
    CopyToastManager toasts{UiClock::system()};
    std::unique_ptr<MCPServer> mcp;
    std::unique_ptr<MCPAccessRoutine> access;
    std::unique_ptr<AIProviderManager> providers;
    // Last, so they go first, each waiting for its jobs.
    BackgroundQueue reads{QStringLiteral("bench-reads"), 4};
    BackgroundQueue flowWrites{QStringLiteral("bench-writes"), 1};
    NotificationCenter notifications;
    SharedFlowList flowList{{[this]() -> std::expected<QList<WorkflowSnapshot>, QString> {
                                 auto flows = store.loadAllSnapshots();
                                 if (!flows)
                                     return std::unexpected(flows.error().errorDescription());
                                 return std::move(*flows);
                             },
                             reads, notifications}};
};

// Selection to rows shown: the pane is made, loads and sorts on its worker,
// and lays its rows out.
void BM_AIAgentsPaneOn1000FlowsOf20Nodes(benchmark::State& state)
{
    SettingsBench bench(int(state.range(0)));
    for (auto _ : state) {
        AIAgentsPresenter presenter(bench.services());
        AIAgentsPane pane(presenter);
        pane.resize(640, 800);
        pane.show();
        QEventLoop loop;
        QObject::connect(&pane, &AIAgentsPane::flowsLoaded, &loop, &QEventLoop::quit);
        if (pane.isLoading())
            loop.exec();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(pane.grab());
        if (pane.rows().size() != state.range(0))
            state.SkipWithError("rows missing");
    }
    bench.reads.waitForIdle();
}
BENCHMARK(BM_AIAgentsPaneOn1000FlowsOf20Nodes)->Arg(250)->Arg(1000)->Unit(benchmark::kMillisecond);

// The window opened on each pane (argument: the section) to its first paint.
void BM_OpenSettingsOnPane(benchmark::State& state)
{
    SettingsBench bench(20);
    const auto section = SettingsSection(state.range(0));
    for (auto _ : state) {
        SettingsView view(bench.services());
        view.resize(820, 640);
        view.select(section);
        view.show();
        benchmark::DoNotOptimize(view.grab());
    }
    // The AI Agents pane's loads finish before the database goes.
    bench.reads.waitForIdle();
    QCoreApplication::processEvents();
}
BENCHMARK(BM_OpenSettingsOnPane)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace
