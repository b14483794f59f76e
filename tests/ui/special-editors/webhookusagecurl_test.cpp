// The usage panel's own request command, run by the real curl against a
// running webhook server: the address it shows must reach the node.
#include "support/manualclock.h"
#include "support/manualtimeoutscheduler.h"
#include "triggers/webhookserver.h"
#include "ui/special-editors/webhookusage.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Runs a shell command while the event loop serves the webhook server; its
// standard output.
QString runWhileServing(const QString& command)
{
    QProcess shell;
    shell.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), command});
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell.state() == QProcess::NotRunning; }, 20000));
    return QString::fromUtf8(shell.readAllStandardOutput());
}

} // namespace

// The panel percent-encodes the path; the server used to compare the raw
// request path with the configured one and answered 404.
TEST(WebhookUsageCurl, ThePanelsCommandReachesItsNode)
{
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        GTEST_SKIP() << "no curl on the PATH";
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    WebhookServer server(clock, scheduler);
    QStringList delivered;
    for (const QString path : {QStringLiteral("/café"), QStringLiteral("/a+b"), QStringLiteral("/hook:1"),
                               QStringLiteral("/100%"), QStringLiteral("/a b/c")}) {
        SCOPED_TRACE(path.toStdString());
        WebhookServer::Registration registration;
        registration.path = path;
        registration.method = QStringLiteral("POST");
        registration.port = 0;
        registration.handler = [&delivered](const Payload& payload) {
            delivered << payload.data.value(QStringLiteral("path")).stringValue().value_or(QString());
        };
        const QUuid id = QUuid::createUuid();
        ASSERT_TRUE(server.registerEndpoint(id, registration).has_value());
        const AnyCodable::Map config{{QStringLiteral("path"), AnyCodable(path)}};
        const QString url = WebhookUsage::url(WebhookUsage::loopbackHost, server.boundPort(), config);
        const QString command = WebhookUsage::command(config, url, true);
        delivered.clear();
        clock.advance(1);
        EXPECT_EQ(runWhileServing(command + QStringLiteral(" -s -w ' %{http_code}'")), QStringLiteral("OK 200"));
        // The payload carries the path decoded, as the flow spells it.
        EXPECT_EQ(delivered, QStringList{path});
        server.unregisterEndpoint(id);
    }
}

TEST(WebhookUsageCurl, ABrokenEscapeIsABadRequest)
{
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        GTEST_SKIP() << "no curl on the PATH";
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    WebhookServer server(clock, scheduler);
    WebhookServer::Registration registration;
    registration.path = QStringLiteral("/hook");
    registration.method = QStringLiteral("POST");
    registration.port = 0;
    registration.handler = [](const Payload&) { ADD_FAILURE() << "delivered"; };
    ASSERT_TRUE(server.registerEndpoint(QUuid::createUuid(), registration).has_value());
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.boundPort());
    for (const char* path : {"/hook%zz", "/hook%4", "/hook%", "/hook%C3%28"}) {
        SCOPED_TRACE(path);
        clock.advance(1);
        EXPECT_EQ(runWhileServing(QStringLiteral("curl -s -o /dev/null -w '%{http_code}' -X POST '") + base
                                  + QString::fromLatin1(path) + u'\''),
                  QStringLiteral("400"));
    }
}
