#pragma once

#include "ai/aiprovidermanager.h"
#include "mcp/mcpaccessroutine.h"
#include "mcp/mcpserver.h"
#include "mcp/mcptoolrunner.h"
#include "platform/backgroundqueue.h"
#include "platform/colorschemeprovider.h"
#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "store/workflowstore.h"
#include "triggers/webhookserver.h"
#include "ui/common/appearance.h"
#include "ui/common/clipboardwriter.h"
#include "ui/common/copytoastmanager.h"
#include "ui/common/sharedflowlist.h"
#include "ui/common/updateavailability.h"
#include "ui/common/updater.h"
#include "ui/settings/settingsservices.h"

#include "support/builtinregistryscope.h"
#include "support/fakeportal.h"
#include "support/inmemorycredentialstore.h"
#include "support/manualclock.h"
#include "support/manualtimeoutscheduler.h"
#include "support/storedflowsread.h"
#include "support/temporarydatabase.h"

#include <QSettings>
#include <QTemporaryDir>

#include <atomic>

#include <gtest/gtest.h>

// The clipboard as the panes use it, kept in memory.
class RecordingClipboard final : public ClipboardWriter {
public:
    void writeText(const QString& text) override
    {
        last = text;
        secret = false;
        ++writes;
    }
    QString readText() const override { return last; }
    void writeSecretText(const QString& text) override
    {
        last = text;
        secret = true;
        ++writes;
    }
    QString last;
    bool secret = false;
    int writes = 0;
};

// The tools behind the MCP endpoint are not what these tests look at.
class NoTools final : public MCPToolRunner {
public:
    QList<MCPToolDescriptor> listTools() override { return {}; }
    MCPToolResult callTool(const QString&, const Arguments&) override { return {}; }
};

// The provider list in memory.
class MemoryProviderStore final : public ProviderConfigStore {
public:
    std::expected<std::optional<QByteArray>, Error> load() const override
    {
        ++loads;
        if (locked)
            return std::unexpected(Error{Error::Kind::loadFailed, QStringLiteral("locked")});
        return document;
    }
    std::expected<void, Error> save(const QByteArray& saved) override
    {
        document = saved;
        return {};
    }
    std::optional<QByteArray> document = QByteArray("[]");
    std::atomic<bool> locked = false;
    mutable std::atomic<int> loads = 0;
};

// Every service the settings window uses, real where the test can hold it:
// a preferences file, a database, a webhook server, an MCP server on a free
// port with its credential files in a folder of the test's own, the manual
// scheduler and clock.
class SettingsFixture : public ::testing::Test {
protected:
    SettingsFixture()
        : preferences(std::make_unique<QSettings>(folder.filePath("prefs.ini"), QSettings::IniFormat)),
          appearance(preferences, scheme), icons(preferences, scheme),
          updater(preferences,
                  std::make_unique<UpdateAvailabilityChecker>(std::nullopt, "1.0", nullptr, scheduler,
                                                              std::function<bool()>(), updateState),
                  updateState, false, QUrl("https://example.invalid/releases.html"), {}),
          webhooks(clock, scheduler), toasts(UiClock{[this] { return scheduler.now(); }, &scheduler})
    {
        makeMCP(0);
        providerStore = std::make_shared<MemoryProviderStore>();
    }

    ~SettingsFixture() override
    {
        // No read or write outlives what it uses.
        reads.close();
        flowWrites.close();
        access.reset();
        mcp.reset();
    }

    void makeMCP(quint16 port)
    {
        access.reset();
        mcp.reset();
        MCPServer::Dependencies deps{
            .clock = clock,
            .scheduler = scheduler,
            .runner = std::make_shared<NoTools>(),
            .agentRunsEnabled = [this] { return preferences.boolValue(PreferenceKeys::mcpAgentRunsEnabled, false); },
            .tokens = MCPTokenStore(credentialFolder()),
            .port = port,
        };
        mcp = std::make_unique<MCPServer>(std::move(deps));
        access = std::make_unique<MCPAccessRoutine>(preferences, *mcp,
                                                    [this](bool enabled) { loginItemCalls.append(enabled); });
    }

    AIProviderManager& makeProviders()
    {
        AIProviderManager::Dependencies deps{
            .store = providerStore,
            .clock = clock,
            .credentials = &credentials,
        };
        providers = std::make_unique<AIProviderManager>(deps);
        return *providers;
    }

    QString credentialFolder() const { return folder.filePath("data"); }

    SettingsServices services()
    {
        if (!providers)
            makeProviders();
        return SettingsServices{
            .preferences = preferences,
            .scheduler = scheduler,
            .reads = reads,
            .now = [this] { return clock.now(); },
            .appearance = appearance,
            .icons = icons,
            .updater = updater,
            .updateState = updateState,
            .releaseNotesURL = QUrl("https://example.invalid/releases.html"),
            .openURL = [this](const QUrl& url) { opened.append(url); },
            .webhooks = webhooks,
            .providers = *providers,
            .credentials = credentials,
            .formClients = {},
            .keysInFallbackFile = [] { return false; },
            .mcp = *mcp,
            .access = *access,
            .updateLoginItem = [this](bool enabled) { loginItemCalls.append(enabled); },
            .tokens = MCPTokenStore(credentialFolder()),
            .claudeConfigPath = claudeConfigPath,
            .shimPath = QStringLiteral("/opt/Ferrowisps/ferrowisps-mcp"),
            .claudeDesktopPresent = [this] { return claudePresent; },
            .database = database.manager(),
            .flowList = flowList,
            .flowWrites = flowWrites,
            .types = scope.registry(),
            .exposureApplied = [this](const QUuid& id, bool exposed) { applied.append({id, exposed}); },
            .clipboard = clipboard,
            .toasts = toasts,
        };
    }

    QTemporaryDir folder;
    Preferences preferences;
    ManualTimeoutScheduler scheduler;
    ManualClock clock;
    FixedColorSchemeProvider scheme;
    AppearanceController appearance;
    IconController icons;
    AmbientUpdateState updateState;
    Updater updater;
    WebhookServer webhooks;
    BuiltInRegistryScope scope;
    TemporaryDatabase database;
    WorkflowStore store{database.manager(), clock};
    InMemoryCredentialStore credentials;
    std::shared_ptr<MemoryProviderStore> providerStore;
    std::unique_ptr<AIProviderManager> providers;
    std::unique_ptr<MCPServer> mcp;
    std::unique_ptr<MCPAccessRoutine> access;
    RecordingClipboard clipboard;
    CopyToastManager toasts{UiClock{[this] { return scheduler.now(); }, &scheduler}};
    QList<bool> loginItemCalls;
    QList<QUrl> opened;
    QList<QPair<QUuid, bool>> applied;
    bool claudePresent = false;
    QString claudeConfigPath = folder.filePath("Claude/claude_desktop_config.json");
    // Last, so they go first, each waiting for its jobs.
    BackgroundQueue reads{QStringLiteral("settings-reads"), 4};
    BackgroundQueue flowWrites{QStringLiteral("flow-writes"), 1};
    // The library list the screens share, read from the fixture's database.
    NotificationCenter notifications;
    SharedFlowList flowList{{storedFlowsRead(store), reads, notifications}};
};
