#include "platform/preferences.h"
#include "support/manualclock.h"
#include "support/manualtimeoutscheduler.h"
#include "triggers/webhookserver.h"
#include "specialfixture.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/special-editors/specialwidgets.h"
#include "ui/special-editors/webhookusage.h"
#include "ui/special-editors/webhookusagecontent.h"

#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

using WebhookUsage::Interface;

const QString json = "'{\"message\": \"hello\"}'";

}  // namespace

TEST(WebhookUsage, AddressAndCommand)
{
    struct Case {
        const char* name;
        AnyCodable::Map config;
        qint64 port;
        QString url;
        QString command;  // as shown, with " \" and a line feed between lines
    };
    const QString defaultURL = "http://127.0.0.1:9274/webhook";
    const QList<Case> cases{
        {"defaults", {}, 9274, defaultURL,
         "curl -X 'POST' \\\n  -H 'Content-Type: application/json' \\\n  -d " + json + " \\\n  '" + defaultURL + "'"},
        {"port 0", {}, 0, defaultURL, {}},
        {"a negative port", {}, -3, defaultURL, {}},
        {"above 65535", {}, 65536, defaultURL, {}},
        {"the highest port", {}, 65535, "http://127.0.0.1:65535/webhook", {}},
        {"an empty path", {{"path", ""}}, 8080, "http://127.0.0.1:8080/", {}},
        {"no leading slash", {{"path", "orders/new"}}, 8080, "http://127.0.0.1:8080/orders/new", {}},
        {"a path of another kind", {{"path", true}}, 8080, "http://127.0.0.1:8080/webhook", {}},
        {"put in lower case", {{"method", "put"}}, 9274, defaultURL,
         "curl -X 'PUT' \\\n  -H 'Content-Type: application/json' \\\n  -d " + json + " \\\n  '" + defaultURL + "'"},
        {"GET has no body", {{"method", "get"}}, 9274, defaultURL, "curl -X 'GET' \\\n  '" + defaultURL + "'"},
        {"nor has DELETE", {{"method", "Delete"}}, 9274, defaultURL, "curl -X 'DELETE' \\\n  '" + defaultURL + "'"},
        {"the secret masked", {{"method", "GET"}, {"requireAuth", true}, {"secret", "s3cret-s3cret-s3cret"}}, 9274, defaultURL,
         "curl -X 'GET' \\\n  -H 'Authorization: Bearer ••••••••' \\\n  '" + defaultURL + "'"},
        {"no secret, no auth line", {{"method", "GET"}, {"requireAuth", true}}, 9274, defaultURL,
         "curl -X 'GET' \\\n  '" + defaultURL + "'"},
        {"auth stored as text is off", {{"method", "GET"}, {"requireAuth", "true"}, {"secret", "x"}}, 9274, defaultURL,
         "curl -X 'GET' \\\n  '" + defaultURL + "'"},
        // Values an imported flow can set cannot break out of their quotes.
        {"a hostile path", {{"method", "GET"}, {"path", "/a b'$(touch x)`y`"}}, 9274,
         "http://127.0.0.1:9274/a%20b%27%24%28touch%20x%29%60y%60",
         "curl -X 'GET' \\\n  'http://127.0.0.1:9274/a%20b%27%24%28touch%20x%29%60y%60'"},
        {"a method that is no token", {{"method", "GET; rm -rf ~"}}, 9274, defaultURL,
         "curl -X 'POST' \\\n  -H 'Content-Type: application/json' \\\n  -d " + json + " \\\n  '" + defaultURL + "'"},
        {"a token method with shell characters", {{"method", "A'$B"}}, 9274, defaultURL,
         "curl -X 'A'\\''$B' \\\n  -H 'Content-Type: application/json' \\\n  -d " + json + " \\\n  '" + defaultURL + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString url = WebhookUsage::url(WebhookUsage::loopbackHost, WebhookUsage::port(c.port), c.config);
        EXPECT_EQ(url, c.url);
        if (!c.command.isNull()) {
            EXPECT_EQ(WebhookUsage::command(c.config, url, false), c.command);
        }
    }

    const AnyCodable::Map secret{{"method", "GET"}, {"requireAuth", true}, {"secret", "it's $HOME"}};
    EXPECT_EQ(WebhookUsage::command(secret, defaultURL, true),
              "curl -X 'GET' \\\n  -H 'Authorization: Bearer it'\\''s $HOME' \\\n  '" + defaultURL + "'");
    EXPECT_TRUE(WebhookUsage::refusesEveryRequest({{"requireAuth", true}}));
    EXPECT_FALSE(WebhookUsage::refusesEveryRequest({{"requireAuth", true}, {"secret", "x"}}));
}

// The quoted words reach a real shell as the values themselves.
TEST(WebhookUsage, QuotedWordsSurviveTheShell)
{
    for (const QString& value : {QString("plain"), QString("it's"), QString("$(id) `id` \"x\" \\ ; &"), QString("''")}) {
        QProcess shell;
        shell.start("/bin/sh", {"-c", "printf '%s' " + WebhookUsage::shellQuoted(value)});
        ASSERT_TRUE(shell.waitForFinished(10000));
        EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()), value);
    }
}

TEST(WebhookUsage, TheLocalNetworkInterface)
{
    struct Case {
        const char* name;
        QList<Interface> interfaces;
        QString binding;
        QString host;
    };
    const Interface loopback{"lo", "127.0.0.1", true, true};
    const Interface docker{"docker0", "172.17.0.1", true, false};
    const Interface wired{"enp3s0", "192.168.1.20", true, false};
    const Interface wireless{"wlp2s0", "192.168.1.30", true, false};
    const Interface down{"eth0", "10.0.0.5", false, false};
    const Interface noAddress{"eth1", "", true, false};
    const QList<Case> cases{
        {"loopback binding", {loopback, wired}, "localhost", "127.0.0.1"},
        {"lan: a wired name first", {loopback, docker, wired, wireless}, "lan", "192.168.1.20"},
        {"lan: wireless", {loopback, docker, wireless}, "lan", "192.168.1.30"},
        {"lan: any other up interface", {loopback, docker, down}, "lan", "172.17.0.1"},
        {"lan: none usable", {loopback, down, noAddress}, "lan", "127.0.0.1"},
        {"lan: no list", {}, "lan", "127.0.0.1"},
        {"LAN is not lan", {wired}, "LAN", "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WebhookUsage::host(c.binding, c.interfaces), c.host);
    }
}

struct WebhookPanelTest : SpecialFixture {
    std::unique_ptr<WebhookUsageContent> panel(const AnyCodable::Map& config,
                                               OptionalService<const WebhookServer> listener = {})
    {
        hook = node("Hook", "trigger.webhook", config);
        auto made = std::make_unique<WebhookUsageContent>(
            hook, WebhookUsageContent::Services{clipboard, toasts, toastScheduler, preferences,
                                                [this] { return interfaces; }, listener});
        made->resize(300, 300);
        made->show();
        return made;
    }
    QTemporaryDir folder;
    Preferences preferences{std::make_unique<QSettings>(folder.filePath("prefs.ini"), QSettings::IniFormat)};
    QList<Interface> interfaces{{"lo", "127.0.0.1", true, true}, {"eth0", "10.1.2.3", true, false}};
    WorkflowNodePtr hook;
};

// The secret never shows; Copy puts the real command on the clipboard
// marked secret; each mark goes back 1.5 s after its own copy.
TEST_F(WebhookPanelTest, MasksTheSecretAndCopies)
{
    auto p = panel({{"requireAuth", true}, {"secret", "0123456789abcdef"}, {"path", "/orders"}});
    EXPECT_FALSE(p->commandLabel()->text().contains("0123456789abcdef"));
    EXPECT_TRUE(p->commandLabel()->text().contains("Bearer ••••••••"));

    preferences.setValue(PreferenceKeys::webhookBinding, "lan");
    preferences.setValue(PreferenceKeys::webhookPort, 8088);
    EXPECT_EQ(p->webhookURL(), "http://10.1.2.3:8088/orders");
    EXPECT_TRUE(p->commandLabel()->text().endsWith("'http://10.1.2.3:8088/orders'"));

    p->copyCurl();
    EXPECT_TRUE(clipboard.secret);
    EXPECT_TRUE(clipboard.text.contains("Bearer 0123456789abcdef"));
    EXPECT_TRUE(toasts.isVisible());
    EXPECT_TRUE(p->copiedCurl());
    EXPECT_EQ(p->curlCopyButton()->text(), "Copied");
    toastScheduler.advance(1.0);
    QTest::mouseClick(p->urlCopyButton(), Qt::LeftButton);
    EXPECT_EQ(clipboard.text, "http://10.1.2.3:8088/orders");
    EXPECT_FALSE(clipboard.secret);
    toastScheduler.advance(0.5);
    EXPECT_FALSE(p->copiedCurl());
    EXPECT_EQ(p->curlCopyButton()->text(), "Copy");
    EXPECT_TRUE(p->copiedURL());
    toastScheduler.advance(1.0);
    EXPECT_FALSE(p->copiedURL());
}

TEST_F(WebhookPanelTest, AuthenticationWithoutASecretRefusesEverything)
{
    auto p = panel({{"requireAuth", true}});
    EXPECT_TRUE(p->refusalLabel()->isVisibleTo(p.get()));
    EXPECT_FALSE(p->commandLabel()->isVisibleTo(p.get()));
    EXPECT_FALSE(p->curlCopyButton()->isEnabled());
    model->updateNodeConfig(hook->id(), "secret", "now set");
    EXPECT_FALSE(p->refusalLabel()->isVisibleTo(p.get()));
    EXPECT_TRUE(p->curlCopyButton()->isEnabled());
}

// A long address keeps its start and its end and loses its middle; the
// whole address is its tooltip. The command is drawn at 80 % opacity.
TEST_F(WebhookPanelTest, ALongAddressLosesItsMiddle)
{
    const QString path = "/orders/incoming/from-the-shop/with-a-rather-long-name/and-more/end";
    auto p = panel({{"path", path}});
    p->resize(260, 300);
    p->layout()->activate();
    const QString url = "http://127.0.0.1:9274" + path;
    EXPECT_EQ(p->urlText()->text(), url);
    const QString shown = p->urlText()->shownText();
    EXPECT_LT(shown.size(), url.size());
    EXPECT_TRUE(shown.startsWith("http://127")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/end")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_EQ(p->urlText()->toolTip(), url);
    p->resize(900, 300);
    p->layout()->activate();
    EXPECT_EQ(p->urlText()->shownText(), url);

    EXPECT_NEAR(p->commandLabel()->palette().color(QPalette::WindowText).alphaF(), 0.8, 0.01);
}

// While another program holds the server's port the command could not reach
// the flow: the panel says so under it, and stops saying so once the server
// has the port.
TEST_F(WebhookPanelTest, SaysWhileThePortIsTaken)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const quint16 port = holder.serverPort();
    preferences.setValue(PreferenceKeys::webhookPort, port);
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    WebhookServer server(clock, scheduler);
    auto p = panel({{"path", "/orders"}}, server);
    EXPECT_TRUE(p->listenerLabel()->isHidden()) << "nothing registered, nothing tried";

    WebhookServer::Registration registration;
    registration.path = "/orders";
    registration.method = "POST";
    registration.port = port;
    registration.handler = [](const Payload&) {};
    const QUuid id = QUuid::createUuid();
    ASSERT_FALSE(server.registerEndpoint(id, registration));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(p->listenerLabel()->isVisible());
    EXPECT_EQ(p->listenerLabel()->text(), QString("Port %1 is taken by another program: this webhook receives "
                                                  "requests once it is free.")
                                              .arg(port));
    EXPECT_EQ(p->listenerLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(p->commandLabel()->text().contains(QString(":%1/orders").arg(port)));

    holder.close();
    scheduler.advance(WebhookServer::firstRetrySeconds);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(server.isListening());
    EXPECT_TRUE(p->listenerLabel()->isHidden());
    server.unregisterEndpoint(id);

    // A panel without the server (shown outside the application) says nothing.
    EXPECT_TRUE(panel({})->listenerLabel()->isHidden());
}
