#pragma once

// The flow editor screen over real parts: the application's catalogue and
// services (the test database, a temporary file of this process, behind the
// library and the auto-saver; the trigger coordinator) on a manual scheduler
// for the debounces, the screen's preferences in a scratch file; fakes only
// for the confirmation dialog and the file manager.

#include "ai/aiservice.h"
#include "app/appservices.h"
#include "model/workflow.h"
#include "platform/colorschemeprovider.h"
#include "platform/preferences.h"
#include "platform/reducemotionprovider.h"
#include "store/autosavemanager.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/workflowsharer.h"
#include "store/workflowstore.h"
#include "triggers/triggercoordinator.h"
#include "ui/common/approuter.h"
#include "ui/common/clipboardwriter.h"
#include "ui/editor/confirmationpresenter.h"
#include "ui/editor/triggerarming.h"
#include "ui/editorscreen/editorpresenter.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/libraryimport.h"
#include "ui/library/libraryarming.h"

#include "app/executorregistration.h"
#include "engine/nodeexecutorregistry.h"
#include "support/manualtimeoutscheduler.h"
#include "support/recordingopener.h"

#include <QSettings>
#include <QTemporaryDir>

#include <stdexcept>

#include <gtest/gtest.h>

class AnsweringConfirmation final : public ConfirmationPresenter {
public:
    bool confirm(const Request& request) override
    {
        asked << request;
        return answer;
    }
    bool answer = true;
    QList<Request> asked;
};

class RecordingHandoff final : public FlowFileHandoff {
public:
    bool reveal(const QString& path) override
    {
        revealed << path;
        return shows;
    }
    bool shows = true;
    QStringList revealed;
};

// The clipboard as a test sees it; `refuses` drops every write.
class FakeClipboard final : public ClipboardWriter {
public:
    void writeText(const QString& text) override
    {
        if (!refuses)
            stored = text;
    }
    QString readText() const override { return stored; }
    QString stored;
    bool refuses = false;
};

// The port the webhook triggers of a test ask for, given back to the
// shared preferences afterwards.
struct WebhookPortScope {
    WebhookPortScope(Preferences& preferences, quint16 port) : m_preferences(preferences)
    {
        if (m_preferences.contains(PreferenceKeys::webhookPort))
            m_old = m_preferences.value(PreferenceKeys::webhookPort);
        m_preferences.setValue(PreferenceKeys::webhookPort, int(port));
    }
    ~WebhookPortScope()
    {
        if (m_old.isValid())
            m_preferences.setValue(PreferenceKeys::webhookPort, m_old);
        else
            m_preferences.remove(PreferenceKeys::webhookPort);
    }
    Preferences& m_preferences;
    QVariant m_old;
};

struct EditorFixture : ::testing::Test {
    ~EditorFixture() override
    {
        presenters.clear();
        for (Workflow* flow : home.workflows())
            coordinator.disarm(flow->id());
    }

    // A stored flow of the library with one node per type.
    Workflow* addFlow(const QString& name, const QStringList& types = {})
    {
        Workflow flow(QUuid::createUuid(), name);
        double x = 0;
        for (const QString& type : types)
            flow.addNode(type, QPointF(x += 260, 80));
        home.import().importWorkflows({flow.snapshot()});
        return home.workflow(flow.id());
    }

    EditorPresenter::Dependencies dependencies()
    {
        EditorPresenter::Dependencies deps{
            .coordinator = coordinator,
            .webhooks = services.webhooks(),
            .fileWatches = services.fileWatches(),
            .scheduler = scheduler,
            .database = services.database(),
            .unstored = services.unstoredEdits(),
            .preferences = preferences,
            .handoff = handoff,
            .copyToasts = services.copyToasts(),
            .clipboard = clipboard,
            .imports = services.imports(),
            .reads = services.reads(),
            .opener = opener,
            .reduceMotion = motion,
            .uiClock = UiClock{[this] { return scheduler.now(); }, &scheduler},
            .model = services.editorModel(),
            .aiProviders = {},  // no builder unless a test hands in providers
            // A test that asks the builder for a turn hands in its own; here
            // a request fails as a provider out of reach would.
            .builderClients = [](const AIProviderConfig&, std::stop_token) -> std::unique_ptr<AIService> {
                throw std::runtime_error("this test makes no AI requests");
            },
        };
        deps.model.triggers = &arming;
        deps.model.confirmations = &confirmations;
        return deps;
    }

    // A screen for the flow, shown.
    EditorPresenter& open(Workflow* flow)
    {
        presenters.push_back(std::make_unique<EditorPresenter>(*flow, router, home, dependencies()));
        presenters.back()->show();
        return *presenters.back();
    }

    // The flow as stored now, or null.
    std::unique_ptr<Workflow> stored(const QUuid& id)
    {
        auto flow = store.workflow(id);
        EXPECT_TRUE(flow.has_value());
        return flow ? std::move(*flow) : nullptr;
    }

    // The real catalogue, registered before the services read it.
    bool registered = (registerApplicationRegistries(NodeExecutorRegistry::shared(), true, nullptr), true);
    QTemporaryDir folder;
    Preferences preferences{std::make_unique<QSettings>(folder.filePath("prefs.ini"), QSettings::IniFormat)};
    FixedColorSchemeProvider colorScheme;
    FixedReduceMotionProvider motion{false};
    ManualTimeoutScheduler* manualScheduler = new ManualTimeoutScheduler;
    AppServices services{AppServices::Options{.testRun = true,
                                              .scheduler = std::unique_ptr<TimeoutScheduling>(manualScheduler),
                                              .colorScheme = colorScheme}};
    ManualTimeoutScheduler& scheduler = *manualScheduler;
    TriggerCoordinator& coordinator = services.coordinator();
    WorkflowStore& store = services.store();
    CoordinatorLibraryArming libraryArming{coordinator};
    HomeViewModel home{{store, services.flowWrites(), services.flowList(), services.executions(), services.runs(),
                        preferences, libraryArming,
                        UiClock{[this] { return scheduler.now(); }, &scheduler}, services.types(),
                        services.clock(), services.notifications(), services.imports(),
                        services.liveFlows()}};
    AppRouter router;
    CoordinatorArming arming{coordinator};
    AnsweringConfirmation confirmations;
    RecordingHandoff handoff;
    FakeClipboard clipboard;
    RecordingOpener opener;
    std::vector<std::unique_ptr<EditorPresenter>> presenters;
};
