// Editing the triggers of an armed webhook flow open in its editor, with
// requests arriving on a real loopback port: an edit starts and stops only
// the triggers it changed, and every request answered 200 becomes a stored
// run, also one whose trigger went between the answer and the delivery.

#include "editorfixture.h"

#include "catalog/nodetypeids.h"
#include "engine/runregistry.h"
#include "support/loopbackexchange.h"
#include "triggers/triggermanager.h"
#include "triggers/webhookserver.h"

#include <QTcpServer>

namespace {

QByteArray post(const QString& path, quint16 port)
{
    return "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
           + "\r\nContent-Length: 2\r\n\r\nhi";
}

quint16 freePort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

// A flow of one webhook ("/orders", no token) switched on in its editor; the
// editor's runs are not paced, so each request's run ends at once.
struct TriggerEdits : EditorFixture {
    TriggerEdits()
    {
        flow = addFlow(QStringLiteral("Orders"), {NodeTypeID::triggerWebhook});
        hook = flow->nodes().first()->id();
        configure(hook, QStringLiteral("/orders"));
        router.open(flow);
        EditorPresenter::Dependencies deps = dependencies();
        deps.model.pacedRuns = false;
        presenters.push_back(std::make_unique<EditorPresenter>(*flow, router, home, deps));
        presenter = presenters.back().get();
        presenter->show();
        presenter->setArmed(true);
        EXPECT_TRUE(presenter->isArmed());
        EXPECT_TRUE(services.webhooks().isListening());
    }

    WorkflowViewModel& model() const { return presenter->workflowVM(); }

    void configure(const QUuid& node, const QString& path)
    {
        flow->node(node)->setConfigValue(QStringLiteral("path"), AnyCodable(path));
        flow->node(node)->setConfigValue(QStringLiteral("requireAuth"), AnyCodable(false));
    }

    // A webhook node added as the canvas adds one, then given its route.
    QUuid addWebhook(const QString& path)
    {
        const QUuid id = flow->addNode(NodeTypeID::triggerWebhook, QPointF(0, 400))->id();
        configure(id, path);
        return id;
    }

    void deleteNode(const QUuid& id)
    {
        model().selection().setNodeIDs({id});
        ASSERT_TRUE(model().deleteSelection());
    }

    // Runs of the flow stored with their end.
    qsizetype finishedRuns()
    {
        const auto runs = services.executions().runs(flow->id(), 1000, 0);
        EXPECT_TRUE(runs.has_value());
        return std::count_if(runs->cbegin(), runs->cend(),
                             [](const ExecutionRunSummary& run) { return run.status != u"running"; });
    }

    // Sends a request; one answered 200 is waited for until its run is
    // stored and the editor is idle again.
    int send(const QString& path)
    {
        const int status = exchange(port, post(path, port)).status;
        if (status == 200) {
            ++accepted;
            EXPECT_TRUE(processEventsUntil([&] {
                return finishedRuns() == accepted && services.runs().activeRuns().isEmpty()
                       && !model().session().isRunning();
            })) << "answered 200 on " << path.toStdString() << ": " << accepted << " accepted, "
                << finishedRuns() << " stored";
        }
        return status;
    }

    quint16 port = freePort();
    WebhookPortScope portScope{services.preferences(), port};
    Workflow* flow = nullptr;
    QUuid hook;
    EditorPresenter* presenter = nullptr;
    qsizetype accepted = 0;
};

}  // namespace

// Each edit is made between the answer to a request and the delivery of its
// event (a second endpoint on the same route is handed each request right
// after the flow's webhook): the event still runs and is stored.
TEST_F(TriggerEdits, EveryRequestAnsweredWhileTheTriggersAreEditedIsAStoredRun)
{
    std::function<void()> betweenAnswerAndDelivery;
    WebhookServer::Registration window;
    window.path = QStringLiteral("/orders");
    window.method = QStringLiteral("POST");
    window.port = port;
    window.handler = [&](const Payload&) {
        if (const auto edit = std::exchange(betweenAnswerAndDelivery, nullptr))
            edit();
    };
    const QUuid windowID = QUuid::createUuid();
    ASSERT_TRUE(services.webhooks().registerEndpoint(windowID, window));

    QUuid other;
    struct Step {
        const char* name;
        std::function<void()> edit;   // between the answer and the delivery
        std::function<void()> after;  // once the run is stored
    };
    const Step steps[] = {
        {"another trigger added", [&] { other = addWebhook(QStringLiteral("/other")); scheduler.advance(0); }, {}},
        {"that trigger deleted", [&] { deleteNode(other); scheduler.advance(0); }, {}},
        {"its deletion undone", [&] { model().undoManager().undo(*flow); scheduler.advance(0); }, {}},
        {"a field of the flow's webhook edited",
         [&] {
             model().updateNodeConfig(hook, QStringLiteral("note"), AnyCodable(QStringLiteral("edited")));
             scheduler.advance(WorkflowViewModel::kRearmDelay);
         },
         {}},
        {"the flow switched off", [&] { presenter->setArmed(false); }, [&] { presenter->setArmed(true); }},
        {"the flow's webhook deleted", [&] { deleteNode(hook); scheduler.advance(0); },
         [&] {
             model().undoManager().undo(*flow);
             scheduler.advance(0);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        betweenAnswerAndDelivery = step.edit;
        EXPECT_EQ(send(QStringLiteral("/orders")), 200);
        EXPECT_FALSE(betweenAnswerAndDelivery) << "the edit was made";
        if (step.after)
            step.after();
    }
    EXPECT_EQ(finishedRuns(), qsizetype(std::size(steps)));
    services.webhooks().unregisterEndpoint(windowID);
}

// Adding, editing and deleting another trigger never takes the flow's
// webhook away, not even for a moment: its trigger is the same object
// throughout, and every request in between is answered and stored.
TEST_F(TriggerEdits, EditingAnotherTriggerKeepsTheWebhookRegistered)
{
    TriggerManager* manager = coordinator.managers().value(flow->id());
    ASSERT_NE(manager, nullptr);
    const TriggerProtocol* orders = manager->trigger(hook);
    ASSERT_NE(orders, nullptr);
    const auto unchanged = [&] {
        EXPECT_EQ(coordinator.managers().value(flow->id()), manager);
        EXPECT_EQ(manager->trigger(hook), orders);
        EXPECT_TRUE(presenter->isArmed());
    };

    const QUuid other = addWebhook(QStringLiteral("/other"));
    EXPECT_EQ(send(QStringLiteral("/orders")), 200);
    EXPECT_EQ(send(QStringLiteral("/other")), 404) << "an added trigger joins once the edit is done";
    scheduler.advance(0);
    EXPECT_EQ(send(QStringLiteral("/other")), 200);
    unchanged();

    // Typing a new route: the other trigger follows once the typing pauses.
    model().updateNodeConfig(other, QStringLiteral("path"), AnyCodable(QStringLiteral("/ren")));
    model().updateNodeConfig(other, QStringLiteral("path"), AnyCodable(QStringLiteral("/renamed")));
    EXPECT_EQ(send(QStringLiteral("/orders")), 200);
    scheduler.advance(WorkflowViewModel::kRearmDelay);
    EXPECT_EQ(send(QStringLiteral("/renamed")), 200);
    EXPECT_EQ(send(QStringLiteral("/other")), 404);
    unchanged();

    deleteNode(other);
    EXPECT_EQ(send(QStringLiteral("/orders")), 200);
    scheduler.advance(0);
    EXPECT_EQ(send(QStringLiteral("/renamed")), 404);
    unchanged();

    model().undoManager().undo(*flow);
    scheduler.advance(0);
    EXPECT_EQ(send(QStringLiteral("/renamed")), 200);
    EXPECT_EQ(send(QStringLiteral("/orders")), 200);
    unchanged();
    EXPECT_EQ(finishedRuns(), accepted);
}
