// The application's quit: every webhook request answered 200 becomes a
// stored run, nothing is accepted once the quit has begun, and no request to
// a server holds the process.

#include "ai/aiexecutors.h"
#include "ai/aiprovidermanager.h"
#include "app/appservices.h"
#include "app/ferrowispsapp.h"
#include "app/mainwindow.h"
#include "builder/flowbuilderservice.h"
#include "engine/nodeexecutorregistry.h"
#include "model/uuidtext.h"
#include "model/workflow.h"
#include "platform/backgroundqueue.h"
#include "platform/preferences.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"
#include "triggers/triggercoordinator.h"
#include "ui/editorscreen/contentview.h"
#include "ui/editorscreen/editorpresenter.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/libraryimport.h"
#include "ui/common/approuter.h"
#include "support/fakeportal.h"
#include "support/loopbackhttpserver.h"
#include "support/rawclient.h"

#include <QDeadlineTimer>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A flow of a webhook (no token asked) on `path` wired to a log.
WorkflowSnapshot webhookFlow(const QString& path)
{
    Workflow flow(QUuid::createUuid(), QStringLiteral("Hooked"));
    const WorkflowNodePtr hook = flow.addNode(QStringLiteral("trigger.webhook"), QPointF(0, 0));
    hook->setConfigValue(QStringLiteral("path"), AnyCodable(path));
    hook->setConfigValue(QStringLiteral("method"), AnyCodable(QStringLiteral("POST")));
    hook->setConfigValue(QStringLiteral("requireAuth"), AnyCodable(false));
    const QUuid log = flow.addNode(QStringLiteral("utility.log"), QPointF(240, 0))->id();
    EXPECT_TRUE(flow.addConnection(hook->id(), QStringLiteral("outlet_output"), log, QStringLiteral("inlet_input")));
    return flow.snapshot();
}

quint16 unusedLoopbackPort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

// Whether the whole reply (head and the body its length gives) has come.
bool wholeReply(RawClient& client)
{
    const bool closed = client.take();
    const QByteArray reply = client.received();
    const qsizetype end = reply.indexOf("\r\n\r\n");
    if (end < 0)
        return closed;
    const qsizetype field = reply.indexOf("Content-Length: ");
    if (field < 0 || field > end)
        return closed;
    const qsizetype from = field + qsizetype(sizeof "Content-Length: ") - 1;
    const int length = reply.mid(from, reply.indexOf("\r\n", from) - from).toInt();
    return reply.size() >= end + 4 + length;
}

}  // namespace

// Requests come in while the application quits, with the flow's editor open
// and without it: each one answered 200 is a stored run, none is left
// running, a connection made once the quit has begun is refused, and a
// request still on its way then is never answered 200. The event loop stops
// as soon as the last reply is out, as a quit stops it, so the last events
// are still on their way to the coordinator when the quit begins.
TEST(ApplicationQuitTest, EveryWebhookRequestAnswered200IsAStoredRun)
{
    constexpr int kRequests = 8;  // within the path's rate window
    for (const bool editorOpen : {false, true}) {
        SCOPED_TRACE(editorOpen ? "editor open" : "editor closed");
        const WorkflowSnapshot sample = webhookFlow(QStringLiteral("/quit"));
        const quint16 port = unusedLoopbackPort();
        const QByteArray head = "POST /quit HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
        int answered = 0;
        std::unique_ptr<RawClient> unfinished;
        {
            FerrowispsApp app{FerrowispsApp::Options{.testRun = true}};
            app.start();
            MainWindow* window = app.newMainWindow();
            ASSERT_TRUE(waitUntil([&] { return !app.homeVM().isLoading(); }));
            const QVariant oldPort = app.preferences().value(PreferenceKeys::webhookPort);
            app.preferences().setValue(PreferenceKeys::webhookPort, port);
            app.homeVM().import().importWorkflows({sample});
            Workflow* flow = app.homeVM().workflow(sample.id);
            ASSERT_TRUE(flow);
            if (editorOpen) {
                app.router().open(flow);
                ASSERT_TRUE(window->flowModel());
            }
            const std::shared_ptr<Workflow> armed(std::shared_ptr<void>(), flow);
            ASSERT_EQ(app.services().coordinator().arm(armed), TriggerCoordinator::ArmOutcome::Armed);
            ASSERT_TRUE(app.services().webhooks().isListening());

            std::vector<std::unique_ptr<RawClient>> clients;
            for (int n = 0; n < kRequests; ++n) {
                clients.push_back(std::make_unique<RawClient>(port));
                clients.back()->send(head + "Content-Length: 1\r\n\r\n" + QByteArray::number(n));
            }
            unfinished = std::make_unique<RawClient>(port);
            unfinished->send(head);
            QDeadlineTimer deadline(10000);
            const auto allAnswered = [&] {
                return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return wholeReply(*c); });
            };
            while (!allAnswered() && !deadline.hasExpired())
                QCoreApplication::processEvents();
            for (const auto& client : clients)
                answered += client->received().startsWith("HTTP/1.1 200 ") ? 1 : 0;
            ASSERT_GT(answered, 0);

            // As the application's quit does once its event loop has ended.
            app.runTerminationSteps();
            EXPECT_TRUE(connectionRefused(port)) << "still accepting after the quit began";
            if (oldPort.isValid())
                app.preferences().setValue(PreferenceKeys::webhookPort, oldPort);
            else
                app.preferences().remove(PreferenceKeys::webhookPort);
        }
        unfinished->take();
        EXPECT_FALSE(unfinished->received().startsWith("HTTP/1.1 200 "));

        const auto stored = ExecutionStore::shared().runs(sample.id, 100, 0).value_or(QList<ExecutionRunSummary>());
        EXPECT_EQ(stored.size(), answered) << "runs stored for the requests answered 200";
        for (const ExecutionRunSummary& run : stored)
            EXPECT_NE(run.status, QStringLiteral("running"));
    }
}

// A quit while a model took a request and never answers ends at once,
// whoever asked: the flow builder, or a model picker reading the provider's
// models on the application's read queue. The request is cancelled before
// anything waits for it. Should the quit wait all the same, the model answers
// after five seconds, so the test fails instead of hanging.
TEST(ApplicationQuitTest, AQuitDuringAModelRequestEndsAtOnce)
{
    struct Case {
        const char* name;
        std::function<void(FerrowispsApp&, MainWindow&, const QUuid& provider)> ask;
    };
    const Case cases[] = {
        {"the builder",
         [](FerrowispsApp&, MainWindow& window, const QUuid&) {
             EditorPresenter& presenter = window.editor()->presenter();
             FlowBuilderService* builder = presenter.flowBuilderService();
             ASSERT_TRUE(builder);
             builder->send(QStringLiteral("Build me a flow"), presenter.canvasVM(), nullptr);
         }},
        {"a model list",
         [](FerrowispsApp& app, MainWindow& window, const QUuid& provider) {
             AIProviderManager* providers = &app.providers();
             app.services().reads().run(
                 &window, [providers, provider] { return providers->fetchModels(provider); }, [](QStringList) {});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::condition_variable changed;
        bool quitEnded = false;
        bool released = false;
        std::atomic<bool> asked = false;
        LoopbackHttpServer model([&](const LoopbackHttpServer::Request&) {
            asked = true;
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return released; });
            return LoopbackHttpServer::Reply::json(R"({"error":"the model gave up"})", 400);
        });

        auto app = std::make_unique<FerrowispsApp>(FerrowispsApp::Options{.testRun = true});
        app->start();
        MainWindow* window = app->newMainWindow();
        ASSERT_TRUE(waitUntil([&] { return !app->homeVM().isLoading(); }));
        Workflow sample(QUuid::createUuid(), QStringLiteral("Built"));
        app->homeVM().import().importWorkflows({sample.snapshot()});
        Workflow* flow = app->homeVM().workflow(sample.id());
        ASSERT_TRUE(flow);
        app->router().open(flow);
        ASSERT_TRUE(window->editor());
        const QUuid provider = QUuid::createUuid();
        app->providers().addProvider(AIProviderConfig{.id = provider,
                                                      .name = QStringLiteral("Hanging"),
                                                      .type = AIProviderType::ollama,
                                                      .baseURL = QString::fromLatin1(model.url("")),
                                                      .apiKeyRef = std::nullopt,
                                                      .defaultModel = QStringLiteral("llama3"),
                                                      .isDefault = true});
        c.ask(*app, *window, provider);
        ASSERT_TRUE(waitUntil([&] { return asked.load(); }));

        bool waitedForTheModel = false;
        std::thread guard([&] {
            std::unique_lock lock(mutex);
            waitedForTheModel = !changed.wait_for(lock, std::chrono::seconds(5), [&] { return quitEnded; });
            released = true;
            changed.notify_all();
        });
        app->runTerminationSteps();
        app.reset();
        {
            std::lock_guard lock(mutex);
            quitEnded = true;
        }
        changed.notify_all();
        guard.join();
        EXPECT_FALSE(waitedForTheModel) << "the quit waited for the model";
    }
}

namespace {

// A flow of a manual input trigger wired to `typeID` configured by `config`.
WorkflowSnapshot callingFlow(const QString& name, const QString& typeID, const AnyCodable::Map& config)
{
    Workflow flow(QUuid::createUuid(), name);
    const WorkflowNodePtr trigger = flow.addNode(QStringLiteral("trigger.input"), QPointF(0, 0));
    const WorkflowNodePtr call = flow.addNode(typeID, QPointF(240, 0));
    for (auto it = config.cbegin(); it != config.cend(); ++it)
        call->setConfigValue(it.key(), it.value());
    EXPECT_TRUE(flow.addConnection(trigger->id(), QStringLiteral("outlet_output"), call->id(),
                                   QStringLiteral("inlet_input")));
    return flow.snapshot();
}

QUuid triggerOf(const Workflow& flow)
{
    for (const WorkflowNodePtr& node : flow.nodes()) {
        if (node->typeID() == QStringLiteral("trigger.input"))
            return node->id();
    }
    return {};
}

}  // namespace

// A quit while runs wait on a server that never answers ends at once: an API
// request in the editor's run and in a headless run, and an AI prompt (whose
// client is the process-wide one) in a headless run. Their transfers are
// cancelled whoever made the client, the two launchers do not wait for their
// runs one after the other, and each run the quit cut is stored as stopped,
// not failed, with the request that started it. Should the quit wait all the
// same, the server answers after 2.5 seconds (less than a launcher's wait),
// so the test fails instead of hanging.
TEST(ApplicationQuitTest, AQuitCancelsRunsWaitingOnAServerAndStoresThemStopped)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool quitEnded = false;
    bool released = false;
    std::atomic<int> arrived = 0;
    LoopbackHttpServer server([&](const LoopbackHttpServer::Request&) {
        ++arrived;
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return released; });
        return LoopbackHttpServer::Reply::json(R"({"late":true})");
    });

    QList<QUuid> flowIDs;
    {
        auto app = std::make_unique<FerrowispsApp>(FerrowispsApp::Options{.testRun = true});
        app->start();
        MainWindow* window = app->newMainWindow();
        ASSERT_TRUE(waitUntil([&] { return !app->homeVM().isLoading(); }));
        // The AI prompt node of this application reads its providers.
        NodeExecutorRegistry& executors = app->services().executors();
        registerAIExecutors(executors, &app->providers());
        const std::shared_ptr<void> restore(nullptr, [&executors](void*) { registerAIExecutors(executors, nullptr); });
        const QUuid provider = QUuid::createUuid();
        app->providers().addProvider(AIProviderConfig{.id = provider,
                                                      .name = QStringLiteral("Silent"),
                                                      .type = AIProviderType::ollama,
                                                      .baseURL = QString::fromLatin1(server.url("")),
                                                      .apiKeyRef = std::nullopt,
                                                      .defaultModel = QStringLiteral("llama3"),
                                                      .isDefault = true});
        const AnyCodable::Map request{{QStringLiteral("url"), AnyCodable(QString::fromLatin1(server.url("/slow")))},
                                      {QStringLiteral("method"), AnyCodable(QStringLiteral("GET"))}};
        const AnyCodable::Map prompt{{QStringLiteral("provider"), AnyCodable(uuidText(provider))},
                                     {QStringLiteral("prompt"), AnyCodable(QStringLiteral("Hello"))}};
        const WorkflowSnapshot samples[] = {
            callingFlow(QStringLiteral("In the editor"), QStringLiteral("action.api_request"), request),
            callingFlow(QStringLiteral("Headless"), QStringLiteral("action.api_request"), request),
            callingFlow(QStringLiteral("Asks a model"), QStringLiteral("ai.prompt"), prompt),
        };
        for (const WorkflowSnapshot& sample : samples) {
            app->homeVM().import().importWorkflows({sample});
            flowIDs << sample.id;
        }
        const Payload event{{"body", PayloadValue::string("the request")}};
        for (int n = 0; n < 3; ++n) {
            Workflow* flow = app->homeVM().workflow(flowIDs[n]);
            ASSERT_TRUE(flow);
            if (n == 0) {
                app->router().open(flow);
                ASSERT_TRUE(window->flowModel());
                window->flowModel()->run(triggerOf(*flow), event, false);
                continue;
            }
            const std::shared_ptr<Workflow> fired(std::shared_ptr<void>(), flow);
            app->services().coordinator().handleTriggerFired(flow->id(), fired, triggerOf(*flow), event);
        }
        ASSERT_TRUE(waitUntil([&] { return arrived == 3; })) << arrived.load() << " requests reached the server";

        std::thread guard([&] {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(2500), [&] { return quitEnded; });
            released = true;
            changed.notify_all();
        });
        app->runTerminationSteps();
        app.reset();
        bool waitedForTheServer = false;
        {
            std::lock_guard lock(mutex);
            waitedForTheServer = released;
            quitEnded = true;
        }
        changed.notify_all();
        guard.join();
        EXPECT_FALSE(waitedForTheServer) << "the quit waited for the server";
    }

    for (const QUuid& id : flowIDs) {
        const auto stored = ExecutionStore::shared().runs(id, 10, 0);
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->size(), 1);
        EXPECT_EQ(stored->first().status, QStringLiteral("cancelled"));
        const ExecutionRun run = ExecutionStore::makeRun(stored->first());
        bool keptTheRequest = false;
        for (const NodeExecutionRecord& record : run.nodeResults) {
            keptTheRequest |= record.inputPayload
                && record.inputPayload->data.value("body") == PayloadValue::string("the request");
        }
        EXPECT_TRUE(keptTheRequest);
    }
}

// A quit while a job on the read queue does not end (a keyring that does not
// answer): the open flow's last edit is stored before anything waits for that
// queue, since past the quit's deadline the process ends where it is. The job
// ends after five seconds should the quit wait for it first, so the test
// fails instead of hanging.
TEST(ApplicationQuitTest, TheOpenFlowsEditIsStoredBeforeAnyQueueIsWaitedFor)
{
    FerrowispsApp app{FerrowispsApp::Options{.testRun = true}};
    app.start();
    MainWindow* window = app.newMainWindow();
    ASSERT_TRUE(waitUntil([&] { return !app.homeVM().isLoading(); }));
    Workflow sample(QUuid::createUuid(), QStringLiteral("Open at the quit"));
    app.homeVM().import().importWorkflows({sample.snapshot()});
    Workflow* flow = app.homeVM().workflow(sample.id());
    ASSERT_TRUE(flow);
    app.router().open(flow);
    ASSERT_TRUE(window->editor());
    const QString edited = QStringLiteral("Renamed just before the quit");
    flow->setName(edited);

    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    ASSERT_TRUE(app.services().reads().start([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return released; });
    }));
    bool storedWhileTheJobHeld = false;
    std::thread watcher([&] {
        const QDeadlineTimer limit(5000);
        WorkflowStore store;
        while (!storedWhileTheJobHeld && !limit.hasExpired()) {
            const auto stored = store.snapshot(sample.id());
            storedWhileTheJobHeld = stored && *stored && (*stored)->name == edited;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    });
    app.runTerminationSteps();
    watcher.join();
    EXPECT_TRUE(storedWhileTheJobHeld) << "the edit waited for the read queue";
}
