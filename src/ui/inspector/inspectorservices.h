#pragma once

#include "platform/bluez.h"
#include "platform/optionalservice.h"
#include "platform/permissionprober.h"
#include "platform/required.h"
#include "platform/requiredshared.h"
#include "ui/inspector-kit/foldingbody.h"
#include "ui/inspector-kit/pathchooser.h"
#include "ui/inspector/apppickerfield.h"
#include "ui/inspector/fieldslots.h"
#include "ui/inspector/pickerlists.h"
#include "ui/special-editors/runferrowisppickerfield.h"
#include "ui/special-editors/testinputviews.h"
#include "ui/special-editors/webhookusage.h"

#include <QDateTime>

#include <functional>
#include <memory>

class AIProviderManager;
class BackgroundQueue;
class ClipboardWriter;
class CopyToastManager;
class DatabaseManager;
class DesktopOpening;
class DocsServer;
class Preferences;
class WebhookServer;

// What the inspector works with besides the open flow's models; the
// application's root passes its own, tests their fakes.
class InspectorServices {
public:
    struct Dependencies {
        Required<Preferences> preferences;       // agent access and the script tool's consent
        Required<DatabaseManager> database;      // the panel's own store (flags, the library)
        Required<ClipboardWriter> clipboard;
        Required<CopyToastManager> copyToasts;
        Required<DesktopOpening> opener;         // help pages
        Required<const DocsServer> docs;         // where the help pages are (port 0: none)
        // The root's read pool, where the picker lists read (installed apps,
        // models, paired devices, the app test's running applications).
        Required<BackgroundQueue> reads;
        // The flow store's one ordered writer (the root's): the flow-wide
        // flags written here and in the settings' exposure list are stored
        // in the order flipped.
        Required<BackgroundQueue> flowWrites;
        // The stored flows as the screens that list them share them (the
        // root's one read): the sub-flow pickers' flows.
        Required<SharedFlowList> flowList;
        // Optional by design: without a provider list the provider and model
        // pickers offer none.
        OptionalService<AIProviderManager> providers;
        // The field editors' platform services: the root's system ones,
        // a test's fakes.
        RequiredShared<PathChooser> paths;
        RequiredShared<const BluetoothDeviceScanning> bluetooth;
        RequiredShared<const PermissionProber> permissions;
        QStringList applicationFolders;  // where the app picker looks for applications
        // The app-event test's running applications; called off the main
        // thread. Optional by design: without it the test lists none.
        OptionalCall<QList<RunningAppInfo>()> runningApps;
        // The present moment (the rename preview's date tokens).
        RequiredCall<QDateTime()> now;
        // The folding sections' and cards' clock and reduced-motion setting.
        FoldMotion motion;
        // The network interfaces a webhook's "How to Use" address is read
        // from under the "lan" binding: the system's, a test's own list.
        RequiredCall<QList<WebhookUsage::Interface>()> webhookInterfaces;
        // Optional by design: without the webhook server a webhook's "How to
        // Use" says nothing of its listener (a port another program holds).
        OptionalService<const WebhookServer> webhooks = {};
        FieldRowFactory fieldRows = makeFieldRow;
        ConditionEditorFactory conditionEditor = makeConditionEditor;
    };

    explicit InspectorServices(Dependencies dependencies) : m_deps(std::move(dependencies)) { }

    Preferences& preferences() const { return *m_deps.preferences; }
    DatabaseManager& database() const { return *m_deps.database; }
    ClipboardWriter& clipboard() const { return *m_deps.clipboard; }
    CopyToastManager& copyToasts() const { return *m_deps.copyToasts; }
    DesktopOpening& opener() const { return *m_deps.opener; }
    const DocsServer& docs() const { return *m_deps.docs; }
    BackgroundQueue& flowWrites() const { return *m_deps.flowWrites; }
    AIProviderManager* providers() const { return m_deps.providers.get(); }
    PathChooser& paths() const { return *m_deps.paths; }
    const std::function<QDateTime()>& now() const { return m_deps.now; }
    SharedFlowList& flowList() const { return *m_deps.flowList; }
    // The saved flows' names for the sub-flow pickers, from the shared read.
    FlowNameLoading& flowNames() const
    {
        if (!m_flowNames)
            m_flowNames = std::make_unique<SharedFlowNames>(*m_deps.flowList);
        return *m_flowNames;
    }
    // The pickers' lists, read on `reads`.
    const PickerLists& pickerLists() const
    {
        if (!m_pickerLists)
            m_pickerLists = std::make_unique<PickerLists>(PickerLists::Dependencies{
                .reads = m_deps.reads,
                .providers = m_deps.providers,
                .bluetooth = m_deps.bluetooth,
                .permissions = m_deps.permissions,
                .applicationFolders = m_deps.applicationFolders,
                .runningApps = m_deps.runningApps,
            });
        return *m_pickerLists;
    }
    const FieldRowFactory& fieldRows() const { return m_deps.fieldRows; }
    const ConditionEditorFactory& conditionEditor() const { return m_deps.conditionEditor; }
    const FoldMotion& motion() const { return m_deps.motion; }
    const std::function<QList<WebhookUsage::Interface>()>& webhookInterfaces() const
    {
        return m_deps.webhookInterfaces;
    }
    const WebhookServer* webhooks() const { return m_deps.webhooks; }

private:
    Dependencies m_deps;
    mutable std::unique_ptr<SharedFlowNames> m_flowNames;
    mutable std::unique_ptr<PickerLists> m_pickerLists;
};
