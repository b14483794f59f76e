#include "editorfixture.h"

#include "catalog/nodetypeids.h"
#include "triggers/webhookserver.h"
#include "triggers/webhooktrigger.h"

#include <QCoreApplication>
#include <QTcpServer>

namespace {

// The port the webhook triggers of this test ask for, given back to the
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

}  // namespace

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
    EXPECT_EQ(services.webhooks().listenerError(), taken);
    EXPECT_GE(watchingChanges, 1);

    holder.close();
    scheduler.advance(WebhookServer::firstRetrySeconds);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(watching.canWatch(*flow));
    EXPECT_EQ(services.webhooks().boundPort(), port);
    EXPECT_FALSE(services.webhooks().isWaitingForListener(flow->nodes().first()->id()));
    presenter.setArmed(false);
}
