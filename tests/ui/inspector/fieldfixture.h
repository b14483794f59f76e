#pragma once

// The field editors over the editor model of tests/ui/editor (a real model,
// engine and SQLite file) and the inspector's services with fakes for the
// file dialog, Bluetooth, the permission answer and the clipboard.

#include "model/docsserver.h"
#include "platform/backgroundqueue.h"
#include "platform/notificationcenter.h"
#include "store/workflowstore.h"
#include "ui/common/sharedflowlist.h"
#include "platform/preferences.h"
#include "support/recordingopener.h"
#include "ui/common/clipboardwriter.h"
#include "ui/common/copytoastmanager.h"
#include "ui/editor/modelfixture.h"
#include "ui/inspector/inspectorservices.h"

#include "support/manualtimeoutscheduler.h"
#include "support/storedflowsread.h"

#include <QSemaphore>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>

class AnsweringPathChooser final : public PathChooser {
public:
    std::optional<QString> choose(QWidget*, Kind kind) override
    {
        asked << kind;
        if (whileAsking)
            whileAsking();  // what the dialog's own event loop may run
        return answer;
    }
    std::optional<QString> answer;
    std::function<void()> whileAsking;
    QList<Kind> asked;
};

class FieldClipboard final : public ClipboardWriter {
public:
    void writeText(const QString& text) override { m_text = text; }
    QString readText() const override { return m_text; }

private:
    QString m_text;
};

// Devices listed on a worker; a scan may be held at a gate until released.
class FakeScanner final : public BluetoothDeviceScanning {
public:
    QList<BluetoothDeviceInfo> pairedDevices(bool) const override
    {
        const int call = calls.fetchAndAddOrdered(1);
        if (holdFirst && call == 0)
            gate.acquire();
        QMutexLocker lock(&mutex);
        return devices;
    }
    void setDevices(QList<BluetoothDeviceInfo> list)
    {
        QMutexLocker lock(&mutex);
        devices = std::move(list);
    }
    mutable QAtomicInt calls = 0;
    mutable QSemaphore gate;
    bool holdFirst = false;
    mutable QMutex mutex;
    QList<BluetoothDeviceInfo> devices;
};

class FakePermissions final : public PermissionProber {
public:
    PermissionStatus status(PermissionKind) const override { return bluetooth; }
    std::atomic<PermissionStatus> bluetooth = PermissionStatus::granted;
};

struct FieldFixture : ModelFixture {
    FieldFixture()
        : preferences(std::make_unique<QSettings>(settingsDir.filePath("prefs.ini"), QSettings::IniFormat)),
          services(InspectorServices::Dependencies{
              .preferences = preferences,
              .database = db.manager(),
              .clipboard = clipboard,
              .copyToasts = toasts,
              .opener = opener,
              .docs = docs,
              .reads = reads,
              .flowWrites = flowWrites,
              .flowList = flowList,
              .providers = nullptr,
              .paths = paths,
              .bluetooth = scanner,
              .permissions = permissions,
              .applicationFolders = {},
              .runningApps = {},
              .now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); },
              .motion = FoldMotion{UiClock{[this] { return foldFrames.now(); }, &foldFrames}},
              .webhookInterfaces = [] { return QList<WebhookUsage::Interface>(); },
          })
    {
    }

    // A context for field `schema` of node `name` in the open model.
    FieldContext context(const QString& name, const ConfigFieldSchema& schema, QList<PayloadVariable> variables = {})
    {
        FieldContext c;
        c.schema = schema;
        c.node = kit.node(name);
        c.workflowVM = model.get();
        c.services = &services;
        c.variables = std::move(variables);
        return c;
    }

    static ConfigFieldSchema field(const QString& id, ConfigFieldType type, const QString& label = QStringLiteral("Label"))
    {
        ConfigFieldSchema schema;
        schema.id = id;
        schema.label = label;
        schema.fieldType = type;
        return schema;
    }

    QTemporaryDir settingsDir;
    Preferences preferences;
    FieldClipboard clipboard;
    ManualTimeoutScheduler toastScheduler;
    CopyToastManager toasts{UiClock{[] { return 0.0; }, &toastScheduler}};
    // The folding parts' frames: they move only when a test advances them.
    ManualTimeoutScheduler foldFrames;
    RecordingOpener opener;
    DocsServer docs;
    // The pickers' read pool; it goes after every field a test made.
    BackgroundQueue reads{QStringLiteral("inspector-reads"), 2};
    BackgroundQueue flowWrites{QStringLiteral("flow-writes"), 1};
    // The stored flows as the root shares them: the sub-flow pickers' names.
    NotificationCenter flowNotifications;
    SharedFlowList flowList{{storedFlowsRead(std::make_shared<WorkflowStore>(db.manager())), reads, flowNotifications}};
    std::shared_ptr<AnsweringPathChooser> paths = std::make_shared<AnsweringPathChooser>();
    std::shared_ptr<FakeScanner> scanner = std::make_shared<FakeScanner>();
    std::shared_ptr<FakePermissions> permissions = std::make_shared<FakePermissions>();
    InspectorServices services;
};
