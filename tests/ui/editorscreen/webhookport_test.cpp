#include "editorfixture.h"

#include "catalog/nodetypeids.h"
#include "triggers/webhookserver.h"
#include "triggers/webhooktrigger.h"

#include <QCoreApplication>
#include <QTcpServer>

// Armed while another program holds the webhook port, the flow says why (its
// editor's error) and the library does not count it as watching; once the
// port is free the server takes it and the flow counts again.
TEST_F(EditorFixture, AWebhookOnATakenPortIsNotWatchingUntilThePortIsFree)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const quint16 port = holder.serverPort();
    WebhookPortScope portScope(services.preferences(), port);
    CoordinatorLibraryArming watching(coordinator, &services.webhooks());
    int watchingChanges = 0;
    QObject counting;  // goes before the count does
    QObject::connect(&services.webhooks(), &WebhookServer::listenerChanged, &counting, [&] { ++watchingChanges; });

    Workflow* flow = addFlow(QStringLiteral("Hook"), {NodeTypeID::triggerWebhook});
    flow->nodes().first()->setConfigValue(QStringLiteral("path"), AnyCodable(QStringLiteral("/taken")));
    flow->nodes().first()->setConfigValue(QStringLiteral("requireAuth"), AnyCodable(false));
    router.open(flow);
    EditorPresenter& presenter = open(flow);
    presenter.setArmed(true);
    ASSERT_TRUE(coordinator.armedWorkflowIDs().contains(flow->id()));
    QCoreApplication::sendPostedEvents();
    const QString taken = QStringLiteral("Port %1 is taken by another program").arg(port);
    EXPECT_EQ(presenter.workflowVM().lastError(), u'[' + QStringLiteral("Webhook") + QStringLiteral("] ")
                                                      + WebhookTrigger::waitingText(taken));
    EXPECT_FALSE(watching.canWatch(*flow));
    EXPECT_EQ(watching.listenerProblem(*flow), WebhookTrigger::waitingText(taken)) << "the library's card says it";
    EXPECT_EQ(services.webhooks().listenerError(), taken);
    EXPECT_GE(watchingChanges, 1);

    holder.close();
    scheduler.advance(WebhookServer::firstRetrySeconds);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(watching.canWatch(*flow));
    EXPECT_EQ(watching.listenerProblem(*flow), std::nullopt);
    EXPECT_EQ(services.webhooks().boundPort(), port);
    EXPECT_FALSE(services.webhooks().isWaitingForListener(flow->nodes().first()->id()));
    presenter.setArmed(false);
}

// The listener's failure is a state, not a moment: an editor opened after
// the flow was armed on a held port shows it (the webhook's error and the
// message), and both go once the server has the port, or once the flow is
// switched off.
TEST_F(EditorFixture, AnEditorOpenedWhileTheWebhookWaitsForItsPortShowsItUntilThePortIsFree)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const quint16 port = holder.serverPort();
    WebhookPortScope portScope(services.preferences(), port);
    Workflow* flow = addFlow(QStringLiteral("Hook"), {NodeTypeID::triggerWebhook});
    const WorkflowNodePtr hook = flow->nodes().first();
    hook->setConfigValue(QStringLiteral("path"), AnyCodable(QStringLiteral("/taken")));
    hook->setConfigValue(QStringLiteral("requireAuth"), AnyCodable(false));
    // Switched on from the library (or at launch) before any editor was open.
    ASSERT_EQ(libraryArming.arm(*flow), LibraryArming::ArmOutcome::Armed);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(services.webhooks().isWaitingForListener(hook->id()));

    const QString waiting
        = WebhookTrigger::waitingText(QStringLiteral("Port %1 is taken by another program").arg(port));
    const QString message = QStringLiteral("[Webhook] ") + waiting;
    router.open(flow);
    EditorPresenter& presenter = open(flow);
    EXPECT_TRUE(presenter.isArmed()) << "still on: the webhook is served once the port is free";
    EXPECT_EQ(presenter.workflowVM().lastError(), message);
    EXPECT_TRUE(hook->executionStatus().is(NodeExecutionStatus::Kind::failed));
    EXPECT_EQ(hook->executionStatus().text(), waiting);

    holder.close();
    scheduler.advance(WebhookServer::firstRetrySeconds);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(services.webhooks().isListening());
    EXPECT_EQ(presenter.workflowVM().lastError(), std::nullopt) << "cleared once the server has the port";
    EXPECT_TRUE(hook->executionStatus().is(NodeExecutionStatus::Kind::idle));

    // Held again while the editor is open: the switch turned on shows it
    // again, and turned off clears it.
    presenter.setArmed(false);
    scheduler.advance(1);
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(services.webhooks().isListening());
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, port));
    presenter.setArmed(true);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(presenter.workflowVM().lastError(), message);
    EXPECT_EQ(hook->executionStatus().text(), waiting);
    presenter.setArmed(false);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(presenter.workflowVM().lastError(), std::nullopt);
    EXPECT_TRUE(hook->executionStatus().is(NodeExecutionStatus::Kind::idle));
}
