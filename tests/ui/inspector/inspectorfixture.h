#pragma once

// The inspector over the editor model's real parts (see ModelFixture): a real
// SQLite file behind the panel's store, real preferences in a scratch file, a
// provider manager over an in-memory provider list, and fakes only for the
// clipboard, the desktop opener, the toast's and the folds' timers and the
// desktop's platform services (file dialog, Bluetooth, permissions).

#include "ai/aiprovidermanager.h"
#include "catalog/builtinnodetypes.h"
#include "model/docsserver.h"
#include "platform/backgroundqueue.h"
#include "platform/notificationcenter.h"
#include "store/workflowstore.h"
#include "ui/common/sharedflowlist.h"
#include "platform/preferences.h"
#include "support/recordingopener.h"
#include "support/storedflowsread.h"
#include "ui/common/clipboardwriter.h"
#include "ui/common/copytoastmanager.h"
#include "ui/editor/modelfixture.h"
#include "ui/editor/workflowuistate.h"
#include "ui/inspector/inspectorservices.h"
#include "ui/inspector/inspectorstorequeue.h"
#include "ui/inspector/nodeinspectorview.h"

#include <QSettings>
#include <QTemporaryDir>

class FakeClipboard final : public ClipboardWriter {
public:
    void writeText(const QString& value) override { text = value; }
    QString readText() const override { return text; }
    QString text = QStringLiteral("before");
};

// The desktop's services as a machine without them answers: no path is
// chosen, no device is paired, every permission is granted.
class NoPathChosen final : public PathChooser {
public:
    std::optional<QString> choose(QWidget*, Kind) override { return std::nullopt; }
};
class NoPairedDevices final : public BluetoothDeviceScanning {
public:
    QList<BluetoothDeviceInfo> pairedDevices(bool) const override { return {}; }
};
class AllPermissionsGranted final : public PermissionProber {
public:
    PermissionStatus status(PermissionKind) const override { return PermissionStatus::granted; }
};

// Nothing stored: the manager starts from the providers the test gives it.
class UnstoredProviders final : public ProviderConfigStore {
public:
    std::expected<std::optional<QByteArray>, Error> load() const override { return std::optional<QByteArray>{}; }
    std::expected<void, Error> save(const QByteArray&) override { return {}; }
};

inline AIProviderConfig providerAt(const QString& name, const QString& baseURL, bool isDefault = false)
{
    return {QUuid::createUuid(), name, AIProviderType::openAICompatible, baseURL, std::nullopt, "m", isDefault};
}

struct InspectorFixture : ModelFixture {
    InspectorFixture()
    {
        defineEditorType(types, "note", NodeCategory::Utility, 0, 0, "Note");
        docs.setPort(4111);
    }

    std::unique_ptr<AIProviderManager> makeProviders(const QList<AIProviderConfig>& providers)
    {
        AIProviderManager::Dependencies dependencies{
            .store = std::make_shared<UnstoredProviders>(),
            .preferences = &preferences,
            .bootstrapProviders = providers,
            .clock = clock,
        };
        return std::make_unique<AIProviderManager>(dependencies);
    }

    InspectorServices& services()
    {
        if (!m_services) {
            InspectorServices::Dependencies deps{
                .preferences = preferences,
                .database = db.manager(),
                .clipboard = clipboard,
                .copyToasts = toasts,
                .opener = opener,
                .docs = docs,
                .reads = reads,
                .flowWrites = flowWrites,
                .flowList = flowList,
                .providers = providers.get(),
                .paths = std::make_shared<NoPathChosen>(),
                .bluetooth = std::make_shared<NoPairedDevices>(),
                .permissions = std::make_shared<AllPermissionsGranted>(),
                .applicationFolders = {},
                .runningApps = runningApps,
                .now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); },
                .motion = FoldMotion{UiClock{[this] { return foldFrames.now(); }, &foldFrames}},
                .webhookInterfaces = [] { return QList<WebhookUsage::Interface>(); },
            };
            m_services = std::make_unique<InspectorServices>(deps);
        }
        return *m_services;
    }

    // The panel over the model of `kit.flow`.
    NodeInspectorView& panel()
    {
        if (!model)
            open();
        inspector.reset();  // before the layout state it uses
        uiState = std::make_unique<WorkflowUIState>(kit.flow->id(), preferences);
        inspector = std::make_unique<NodeInspectorView>(
            *model, *uiState, [this](const QUuid& id) { openedFlows << id; }, services());
        inspector->resize(300, 700);
        return *inspector;
    }

    void select(const QString& name) { model->selection().setNodeIDs({kit.id(name)}); }

    QTemporaryDir folder;
    Preferences preferences{std::make_unique<QSettings>(folder.filePath("prefs.ini"), QSettings::IniFormat)};
    FakeClipboard clipboard;
    ManualTimeoutScheduler toastScheduler;
    CopyToastManager toasts{UiClock{[] { return 0.0; }, &toastScheduler}};
    // The folding parts' frames: they move only when a test advances them.
    ManualTimeoutScheduler foldFrames;
    RecordingOpener opener;
    DocsServer docs;
    std::unique_ptr<AIProviderManager> providers;
    // This user's running applications as the app test lists them (set
    // before the services are made); none: no listing.
    std::function<QList<RunningAppInfo>()> runningApps;
    // The panel's read pool: it waits for the pickers' reads, which use the
    // providers, before they go.
    BackgroundQueue reads{QStringLiteral("inspector-reads"), 2};
    // The flow store's one ordered writer, as the root owns it.
    BackgroundQueue flowWrites{QStringLiteral("flow-writes"), 1};
    // The stored flows as the root shares them: the sub-flow pickers' names.
    NotificationCenter flowNotifications;
    SharedFlowList flowList{{storedFlowsRead(std::make_shared<WorkflowStore>(db.manager())), reads, flowNotifications}};
    std::unique_ptr<InspectorServices> m_services;
    std::unique_ptr<WorkflowUIState> uiState;
    std::unique_ptr<NodeInspectorView> inspector;
    QList<QUuid> openedFlows;
};
