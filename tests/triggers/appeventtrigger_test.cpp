#include "../support/fakeportal.h"
#include "../support/manualclock.h"
#include "../support/manualtimeoutscheduler.h"
#include "../support/privatexserver.h"
#include "support/builtinregistryscope.h"

#include "catalog/nodetypeids.h"
#include "model/workflow.h"
#include "triggers/appeventtrigger.h"
#include "triggers/triggertestpayloads.h"
#include "support/triggerfires.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// X11 after the test framework: its macros (None, Bool) clash with names there.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>


namespace {

WorkflowNode appNode(const AnyCodable::Map& config)
{
    return WorkflowNode(QUuid::createUuid(), QStringLiteral("trigger.app_event"), QPointF(), config);
}

class FakeApplications final : public ApplicationEventSource {
public:
    int addObserver(const QString& event, Callback callback) override
    {
        observers.insert(next, {event, std::move(callback)});
        return next++;
    }
    void removeObserver(int token) override { observers.remove(token); }
    void post(const QString& event, const RunningApplication& application)
    {
        for (const auto& [observedEvent, callback] : std::as_const(observers)) {
            if (observedEvent == event)
                callback(application);
        }
    }
    QMap<int, std::pair<QString, Callback>> observers;
    int next = 1;
};

} // namespace

TEST(DesktopEntry, ParsesWhatMatchingNeeds)
{
    struct Case {
        const char* text;
        const char* locale;
        std::optional<DesktopEntry> expected;
    };
    auto entry = [](const char* name, const char* executable, const char* windowClass = "") {
        return DesktopEntry{QStringLiteral("org.example.App"), QString::fromUtf8(name), QString::fromUtf8(executable),
                            QString::fromUtf8(windowClass)};
    };
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nName=Text Editor\nExec=/usr/bin/gnome-text-editor %U\n", "en_US",
         entry("Text Editor", "gnome-text-editor")},
        {"[Desktop Entry]\nType=Application\nName=Files\nName[de]=Dateien\nExec=nautilus --new-window\n", "de_DE",
         entry("Dateien", "nautilus")},
        {"[Desktop Entry]\nName=Files\nName[de_AT]=Dateien (AT)\nName[de]=Dateien\nType=Application\nExec=nautilus\n", "de_AT",
         entry("Dateien (AT)", "nautilus")},
        // Launchers and variables are skipped; TryExec wins over Exec.
        {"[Desktop Entry]\nType=Application\nName=Tool\nExec=env GDK_BACKEND=x11 python3 /opt/tool/tool.py\n", "C",
         entry("Tool", "tool.py")},
        {"[Desktop Entry]\nType=Application\nName=Code\nTryExec=code\nExec=/usr/share/code/code --unity-launch\nStartupWMClass=Code\n",
         "C", entry("Code", "code", "Code")},
        {"[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.com\n", "C", std::nullopt},
        {"[Desktop Entry]\nType=Application\nName=Gone\nExec=gone\nHidden=true\n", "C", std::nullopt},
        {"[Desktop Action new]\nName=New\nExec=other\n[Desktop Entry]\nType=Application\nExec=app\n", "C", std::nullopt},
        {"no entry at all", "C", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseDesktopEntry(c.text, QStringLiteral("org.example.App"), QString::fromLatin1(c.locale)), c.expected) << c.text;
}

TEST(AppEventTrigger, MatchesTheWholeNameIgnoringCase)
{
    ManualClock clock;
    FakeApplications applications;
    AppEventTrigger trigger(appNode({{"appName", AnyCodable(QStringLiteral("text editor"))},
                                     {"event", AnyCodable(QStringLiteral("activate"))}}),
                            applications, clock);
    Fires fires;
    fires.attach(trigger);
    trigger.start();
    ASSERT_EQ(applications.observers.size(), 1);
    EXPECT_EQ(applications.observers.first().first, QStringLiteral("activate"));
    applications.post(QStringLiteral("activate"), {QStringLiteral("Text Editor Helper"), QStringLiteral("x.helper")});
    applications.post(QStringLiteral("activate"), {QStringLiteral("Editor"), QStringLiteral("x.editor")});
    applications.post(QStringLiteral("activate"), {QStringLiteral("Text Editor"), QStringLiteral("org.gnome.TextEditor")});
    ASSERT_EQ(fires.payloads.size(), 1);
    const Payload& payload = fires.payloads.first();
    EXPECT_EQ(payload.size(), 4);
    EXPECT_EQ(payload.data.value(QStringLiteral("appName")).stringValue(), QStringLiteral("Text Editor"));
    EXPECT_EQ(payload.data.value(QStringLiteral("event")).stringValue(), QStringLiteral("activate"));
    EXPECT_EQ(payload.data.value(QStringLiteral("bundleID")).stringValue(), QStringLiteral("org.gnome.TextEditor"));
    EXPECT_EQ(payload.data.value(QStringLiteral("timestamp")).stringValue(), QStringLiteral("2026-01-01T12:00:00Z"));
    trigger.stop();
    EXPECT_TRUE(applications.observers.isEmpty());

    struct Case {
        AnyCodable::Map config;
        std::optional<QString> observed;  // the event observed, or none
    };
    const Case cases[] = {
        {{{"appName", AnyCodable(QStringLiteral("Files"))}}, QStringLiteral("launch")},
        {{{"appName", AnyCodable(QStringLiteral("Files"))}, {"event", AnyCodable(QStringLiteral("quit"))}}, QStringLiteral("quit")},
        {{{"appName", AnyCodable(QString())}, {"event", AnyCodable(QStringLiteral("launch"))}}, std::nullopt},
        {{{"event", AnyCodable(QStringLiteral("quit"))}}, std::nullopt},
        {{{"appName", AnyCodable(QStringLiteral("Files"))}, {"event", AnyCodable(QStringLiteral("hide"))}}, std::nullopt},
        {{{"appName", AnyCodable(5)}}, std::nullopt},
    };
    for (const Case& c : cases) {
        AppEventTrigger other(appNode(c.config), applications, clock);
        other.start();
        EXPECT_EQ(other.isObserving(), c.observed.has_value());
        if (c.observed && !applications.observers.isEmpty())
            EXPECT_EQ(applications.observers.first().first, *c.observed);
        other.stop();
        EXPECT_TRUE(applications.observers.isEmpty());
    }
}

namespace {

// A program of the test's own (a copy of sleep under a unique name) with a
// desktop entry that runs it, so the process table holds exactly the
// instances the test starts.
struct ProbeApplication {
    QTemporaryDir dir;
    QString program;
    QString applications;

    bool make()
    {
        program = dir.filePath(QStringLiteral("ferrowisps-probe-%1").arg(QCoreApplication::applicationPid()));
        applications = dir.filePath(QStringLiteral("applications"));
        QDir().mkpath(applications + QStringLiteral("/vendor"));
        if (!QFile::copy(QStringLiteral("/bin/sleep"), program))
            return false;
        QFile entry(applications + QStringLiteral("/vendor/probe.desktop"));
        if (!entry.open(QIODevice::WriteOnly))
            return false;
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Probe App\nExec=%1 600\n").arg(program).toUtf8());
        return true;
    }
};

} // namespace

TEST(SystemApplicationWatcher, LaunchesAndQuitsFromTheProcessTable)
{
    ProbeApplication probe;
    ASSERT_TRUE(probe.make());
    ManualTimeoutScheduler scheduler;
    SystemApplicationWatcher watcher({QStringLiteral("/proc"), {probe.applications}, QStringLiteral(":9999")}, scheduler);
    QList<std::pair<QString, RunningApplication>> events;
    const int launches = watcher.addObserver(QStringLiteral("launch"), [&](const RunningApplication& application) {
        events.append({QStringLiteral("launch"), application});
    });
    watcher.addObserver(QStringLiteral("quit"), [&](const RunningApplication& application) {
        events.append({QStringLiteral("quit"), application});
    });

    QProcess first, second;
    first.start(probe.program, {QStringLiteral("600")});
    ASSERT_TRUE(first.waitForStarted());
    EXPECT_EQ(watcher.applicationOfProcess(first.processId()),
              (RunningApplication{QStringLiteral("Probe App"), QStringLiteral("vendor-probe")}));
    scheduler.advance(SystemApplicationWatcher::pollSeconds);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events.first().first, QStringLiteral("launch"));
    EXPECT_EQ(events.first().second.name, QStringLiteral("Probe App"));

    // A second instance is no second launch; the application quits with its last process.
    second.start(probe.program, {QStringLiteral("600")});
    ASSERT_TRUE(second.waitForStarted());
    scheduler.advance(SystemApplicationWatcher::pollSeconds);
    first.kill();
    first.waitForFinished();
    scheduler.advance(SystemApplicationWatcher::pollSeconds);
    EXPECT_EQ(events.size(), 1);
    second.kill();
    second.waitForFinished();
    scheduler.advance(SystemApplicationWatcher::pollSeconds);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events.last().first, QStringLiteral("quit"));
    EXPECT_EQ(watcher.applicationOfProcess(QCoreApplication::applicationPid()), std::nullopt) << "no entry runs the tests";

    // Launches seen by nobody are not remembered: with no observer the
    // table is not read, and a new observer starts from what runs then.
    watcher.removeObserver(launches);
    EXPECT_EQ(scheduler.pendingCount(), 1) << "the quit observer keeps the polls going";
}

// A hand run of an app-event flow names the application as the trigger does
// when it really launches: by its desktop entry's id, looked up among the
// running applications by name, ignoring case.
TEST(SimulatedTriggerPayload, AnAppEventHandRunSendsTheTriggersBundleID)
{
    ProbeApplication probe;
    ASSERT_TRUE(probe.make());
    const SystemApplicationWatcher::Places places{QStringLiteral("/proc"), {probe.applications}, QStringLiteral(":9999")};
    ManualTimeoutScheduler scheduler;
    ManualClock clock;
    SystemApplicationWatcher watcher(places, scheduler);
    AppEventTrigger trigger(appNode({{"appName", AnyCodable(QStringLiteral("probe app"))}}), watcher, clock);
    Fires fires;
    fires.attach(trigger);
    trigger.start();
    QProcess process;
    process.start(probe.program, {QStringLiteral("600")});
    ASSERT_TRUE(process.waitForStarted());
    scheduler.advance(SystemApplicationWatcher::pollSeconds);
    ASSERT_EQ(fires.payloads.size(), 1);
    const PayloadValue sent = fires.payloads.first().data.value(QStringLiteral("bundleID"));
    EXPECT_EQ(sent, PayloadValue::string(QStringLiteral("vendor-probe")));
    trigger.stop();

    BuiltInRegistryScope scope;
    const TriggerTestPayloads::RunningApplications running = [&places] {
        QList<RunningApplication> applications;
        for (const SystemApplicationWatcher::Listed& listed : SystemApplicationWatcher::runningApplications(places))
            applications << listed.application;
        return applications;
    };
    struct Case {
        AnyCodable::Map config;
        QString bundleID;
    };
    const Case cases[] = {
        {{{"testApp", AnyCodable(QStringLiteral("PROBE APP"))}, {"appName", AnyCodable(QStringLiteral("Other"))}},
         QStringLiteral("vendor-probe")},
        {{{"appName", AnyCodable(QStringLiteral("Probe App"))}, {"event", AnyCodable(QStringLiteral("quit"))}},
         QStringLiteral("vendor-probe")},
        // Not running, or only part of a name: no identifier.
        {{{"testApp", AnyCodable(QStringLiteral("Probe"))}}, QString()},
        {{{"testApp", AnyCodable(QStringLiteral("Elsewhere"))}}, QString()},
    };
    for (const Case& c : cases) {
        Workflow flow(QUuid::createUuid(), QStringLiteral("f"));
        const WorkflowNodePtr node = flow.addNode(NodeTypeID::triggerAppEvent, QPointF());
        for (auto it = c.config.cbegin(); it != c.config.cend(); ++it)
            node->setConfigValue(it.key(), it.value());
        const Payload payload = simulatedTriggerPayload(flow, scope.registry(), clock.now(), running);
        EXPECT_EQ(payload.data.value(QStringLiteral("bundleID")), PayloadValue::string(c.bundleID))
            << c.config.value("testApp").description().toStdString();
    }
    process.kill();
    process.waitForFinished();
}

TEST(SystemApplicationWatcher, TheActiveWindowsApplication)
{
    if (const QString missing = PrivateXServer::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    PrivateXServer server;
    ASSERT_FALSE(server.display().isEmpty());
    ProbeApplication probe;
    ASSERT_TRUE(probe.make());
    QProcess running;
    running.start(probe.program, {QStringLiteral("600")});
    ASSERT_TRUE(running.waitForStarted());

    // The window manager's part, played by the test: windows with an owner
    // and the root window's "_NET_ACTIVE_WINDOW".
    Display* display = XOpenDisplay(server.display().toLocal8Bit().constData());
    ASSERT_NE(display, nullptr);
    const Window root = DefaultRootWindow(display);
    auto window = [&](unsigned long pid, const char* windowClass) {
        const Window made = XCreateSimpleWindow(display, root, 0, 0, 10, 10, 0, 0, 0);
        if (pid != 0)
            XChangeProperty(display, made, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&pid), 1);
        XClassHint hint{const_cast<char*>("probe"), const_cast<char*>(windowClass)};
        XSetClassHint(display, made, &hint);
        return made;
    };
    const Window probeWindow = window(running.processId(), "Probe");
    const Window probeSecond = window(running.processId(), "Probe");
    const Window other = window(0, "Terminal");
    auto activate = [&](Window active) {
        XChangeProperty(display, root, XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&active), 1);
        XSync(display, False);
    };
    activate(other);

    ManualTimeoutScheduler scheduler;
    SystemApplicationWatcher watcher({QStringLiteral("/proc"), {probe.applications}, server.display()}, scheduler);
    QList<RunningApplication> activated;
    const int token = watcher.addObserver(QStringLiteral("activate"), [&](const RunningApplication& application) {
        activated << application;
    });
    activate(probeWindow);
    ASSERT_TRUE(waitUntil([&] { return activated.size() == 1; }));
    EXPECT_EQ(activated.first(), (RunningApplication{QStringLiteral("Probe App"), QStringLiteral("vendor-probe")}));
    // Another window of the same application is no activation; a window of
    // a program without an entry is named by its class.
    activate(probeSecond);
    activate(other);
    ASSERT_TRUE(waitUntil([&] { return activated.size() == 2; }));
    EXPECT_EQ(activated.last(), (RunningApplication{QStringLiteral("Terminal"), QString()}));
    watcher.removeObserver(token);
    XCloseDisplay(display);
    running.kill();
    running.waitForFinished();
}
