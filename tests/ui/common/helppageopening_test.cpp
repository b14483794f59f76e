#include "ui/common/helppageopening.h"

#include "platform/backgroundqueue.h"
#include "platform/mainthreadcall.h"
#include "support/recordingopener.h"
#include "support/scopedenvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A folder of stand-ins for the desktop's tools, the only folder on PATH
// while it lives. Each is a real shell script.
class StandInTools {
public:
    StandInTools() : m_path({{"PATH", m_dir.path()}, {"BROWSER", QString()}}) { }

    void add(const QString& name, const QString& body)
    {
        QFile script(m_dir.filePath(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\n" + body + "\n").toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A stand-in that writes its arguments to `<name>.args` and then runs `body`.
    void addRecording(const QString& name, const QString& body)
    {
        add(name, QStringLiteral("echo \"$@\" > '%1'\n%2").arg(m_dir.filePath(name + ".args"), body));
    }
    QString argumentsOf(const QString& name) const
    {
        QFile file(m_dir.filePath(name + ".args"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

private:
    QTemporaryDir m_dir;
    ScopedEnvironment m_path;
};

QList<QMessageBox*> messagesBeside(const QWidget& window)
{
    return window.findChildren<QMessageBox*>();
}

} // namespace

// A help page goes to the desktop's opener; where none takes it, the address
// is said at once, as text that can be selected and copied.
TEST(HelpPageOpening, SaysTheAddressWhenNoOpenerTakesIt)
{
    StandInTools tools;
    tools.add(QStringLiteral("xdg-mime"), QStringLiteral("echo firefox.desktop"));
    BackgroundQueue lookups(QStringLiteral("help-lookups"), 1);
    QWidget window;
    const QUrl page(QStringLiteral("http://127.0.0.1:52830/nodes/triggers/index.html"));

    RecordingOpener opener;
    EXPECT_EQ(openHelpPage(page, opener, lookups, &window), nullptr);
    lookups.waitForIdle();
    runQueuedMainThreadWork();
    EXPECT_EQ(opener.openedURLs(), QStringList{page.toString()});
    EXPECT_TRUE(messagesBeside(window).isEmpty()) << "a browser took the page: nothing to say";

    opener.answer = false;
    QMessageBox* box = openHelpPage(page, opener, lookups, &window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(opener.openedURLs().size(), 2);
    EXPECT_EQ(messagesBeside(window), QList<QMessageBox*>{box});
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal()) << "the window stays usable";
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->text().contains(page.toString())) << box->text().toStdString();
    EXPECT_TRUE(box->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(box->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    box->close();
}

// xdg-open answers yes without any browser installed: the page is then said
// all the same, once the desktop's tools, asked off the main thread, name no
// browser for the page's scheme.
TEST(HelpPageOpening, SaysTheAddressWhenTheOpenerTookItButNoBrowserIsRegistered)
{
    StandInTools tools;
    tools.addRecording(QStringLiteral("xdg-mime"), QString());
    tools.add(QStringLiteral("xdg-settings"), QStringLiteral("exit 1"));
    BackgroundQueue lookups(QStringLiteral("help-lookups"), 1);
    RecordingOpener opener;
    const QUrl page(QStringLiteral("http://127.0.0.1:52830/index.html"));

    QWidget window;
    EXPECT_EQ(openHelpPage(page, opener, lookups, &window), nullptr) << "the opener took it";
    EXPECT_TRUE(messagesBeside(window).isEmpty()) << "said only once the tools answered";
    lookups.waitForIdle();
    runQueuedMainThreadWork();
    EXPECT_EQ(tools.argumentsOf(QStringLiteral("xdg-mime")), QStringLiteral("query default x-scheme-handler/http"));
    const QList<QMessageBox*> boxes = messagesBeside(window);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0]->isVisible());
    EXPECT_FALSE(boxes[0]->isModal());
    EXPECT_EQ(boxes[0]->textFormat(), Qt::PlainText);
    EXPECT_TRUE(boxes[0]->text().contains(page.toString())) << boxes[0]->text().toStdString();
    delete boxes[0];

    // A window gone before the answer came gets no message, and nothing breaks.
    auto* closing = new QWidget;
    openHelpPage(page, opener, lookups, closing);
    delete closing;
    lookups.waitForIdle();
    runQueuedMainThreadWork();

    // A page that is not on the web is not the browser's to show.
    openHelpPage(QUrl::fromLocalFile(QDir::tempPath()), opener, lookups, &window);
    lookups.waitForIdle();
    runQueuedMainThreadWork();
    EXPECT_TRUE(messagesBeside(window).isEmpty());
}

// What the desktop's tools say, as xdg-open would use it. No browser only when
// every tool that is there named none (whatever its exit status); one that
// does not answer within the limit leaves it unknown.
TEST(HelpPageOpening, AsksTheDesktopWhetherABrowserIsRegistered)
{
    using enum WebBrowserRegistration;
    struct Case {
        const char* name;
        std::optional<QString> mime;     // the stand-in xdg-mime's body; absent: not installed
        std::optional<QString> settings; // the same for xdg-settings
        bool fallbackBrowser;            // an x-www-browser on PATH
        QString browserVariable;
        WebBrowserRegistration expected;
    };
    const QString hangs = QStringLiteral("exec /bin/sleep 30");
    const Case cases[] = {
        {"mime names one", "echo firefox.desktop", "exit 0", false, {}, Registered},
        {"settings names one", "exit 0", "echo chromium.desktop", false, {}, Registered},
        {"settings alone names one", {}, "echo chromium.desktop", false, {}, Registered},
        {"both name none", "exit 0", "exit 0", false, {}, None},
        {"mime names none, failing", "exit 4", {}, false, {}, None},
        {"a blank answer is none", "echo '  '", "printf '\\n'", false, {}, None},
        {"neither installed", {}, {}, false, {}, Unknown},
        {"x-www-browser", "exit 0", "exit 0", true, {}, Registered},
        {"$BROWSER", "exit 0", "exit 0", false, "lynx", Registered},
        {"mime hangs", hangs, "exit 0", false, {}, Unknown},
        {"settings hangs after mime named none", "exit 0", hangs, false, {}, Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInTools tools;
        if (c.mime)
            tools.add(QStringLiteral("xdg-mime"), *c.mime);
        if (c.settings)
            tools.add(QStringLiteral("xdg-settings"), *c.settings);
        if (c.fallbackBrowser)
            tools.add(QStringLiteral("x-www-browser"), QStringLiteral("exit 0"));
        ScopedEnvironment browser({{"BROWSER", c.browserVariable}});
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(webBrowserRegistration(QStringLiteral("https"), std::chrono::milliseconds(400)), c.expected);
        // The limit holds for the tools together, with their stop.
        EXPECT_LT(took.elapsed(), 5000);
    }
}

