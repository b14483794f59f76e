#include "../support/manualclock.h"
#include "../support/manualtimeoutscheduler.h"

#include "triggers/appeventtrigger.h"
#include "triggers/monitortriggers.h"
#include "triggers/systemsampling.h"
#include "triggers/timertrigger.h"
#include "support/triggerfires.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

WorkflowNode nodeWith(const QString& type, const AnyCodable::Map& config)
{
    return WorkflowNode(QUuid::createUuid(), type, QPointF(), config);
}

void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

}  // namespace

TEST(TimerTrigger, TicksEveryIntervalAfterStartUntilStopped)
{
    struct Case {
        AnyCodable::Map config;
        double interval;
    };
    const Case cases[] = {
        {{}, 300},
        {{{QStringLiteral("interval"), AnyCodable(QStringLiteral("15m"))}}, 900},
        {{{QStringLiteral("interval"), AnyCodable(QStringLiteral("7m"))}}, 300},
        {{{QStringLiteral("interval"), AnyCodable(QStringLiteral("custom"))}, {QStringLiteral("customSeconds"), AnyCodable(2.5)}}, 2.5},
        {{{QStringLiteral("interval"), AnyCodable(QStringLiteral("custom"))}, {QStringLiteral("customSeconds"), AnyCodable(QStringLiteral("9"))}}, 60},
        {{{QStringLiteral("interval"), AnyCodable(QStringLiteral("custom"))}, {QStringLiteral("customSeconds"), AnyCodable(0)}}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimerTrigger::intervalFor(nodeWith(QStringLiteral("trigger.schedule"), c.config)), c.interval);

    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    TimerTrigger timer(nodeWith(QStringLiteral("trigger.schedule"),
                                {{QStringLiteral("interval"), AnyCodable(QStringLiteral("30s"))}}),
                       clock, scheduler);
    Fires fires;
    fires.attach(timer);
    timer.start();
    scheduler.advance(29.9);
    EXPECT_TRUE(fires.payloads.isEmpty()) << "the first tick comes one interval after start";
    clock.advance(30);
    scheduler.advance(0.1);
    ASSERT_EQ(fires.payloads.size(), 1);
    EXPECT_EQ(fires.payloads.first().data.value(QStringLiteral("interval")), PayloadValue::number(30));
    EXPECT_EQ(fires.payloads.first().data.value(QStringLiteral("timestamp")).stringValue(),
              QStringLiteral("2026-01-01T12:00:30Z"));
    scheduler.advance(60);
    EXPECT_EQ(fires.payloads.size(), 3);
    timer.stop();
    timer.stop();
    scheduler.advance(300);
    EXPECT_EQ(fires.payloads.size(), 3);

    TimerTrigger never(nodeWith(QStringLiteral("trigger.schedule"),
                                {{QStringLiteral("interval"), AnyCodable(QStringLiteral("custom"))},
                                 {QStringLiteral("customSeconds"), AnyCodable(-1)}}),
                       clock, scheduler);
    never.start();
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(ResourceMonitorTrigger, SamplesFromProcAndSysFixtures)
{
    QTemporaryDir root;
    const QString proc = root.filePath(QStringLiteral("proc"));
    const QString sys = root.filePath(QStringLiteral("sys"));
    writeFile(proc + QStringLiteral("/stat"), "cpu  100 0 100 800 0 0 0 0 0 0\ncpu0 1 2 3 4\n");
    writeFile(proc + QStringLiteral("/meminfo"), "MemTotal:       8000000 kB\nMemFree: 1 kB\nMemAvailable:   2000000 kB\n");
    writeFile(sys + QStringLiteral("/class/power_supply/AC/type"), "Mains\n");
    writeFile(sys + QStringLiteral("/class/power_supply/BAT0/type"), "Battery\n");
    writeFile(sys + QStringLiteral("/class/power_supply/BAT0/capacity"), "45\n");
    writeFile(sys + QStringLiteral("/class/power_supply/BAT0/status"), "Charging\n");

    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    auto monitor = [&](const QString& metric, const QString& extraKey = {}, const QString& extra = {}) {
        AnyCodable::Map config{{QStringLiteral("metric"), AnyCodable(metric)},
                               {QStringLiteral("pollInterval"), AnyCodable(QStringLiteral("1m"))}};
        if (!extraKey.isEmpty())
            config.insert(extraKey, AnyCodable(extra));
        return std::make_unique<ResourceMonitorTrigger>(nodeWith(QStringLiteral("emitter.resource_monitor"), config),
                                                        clock, scheduler, proc, sys);
    };

    auto cpu = monitor(QStringLiteral("cpu_usage"));
    Fires cpuFires;
    cpuFires.attach(*cpu);
    cpu->start();
    writeFile(proc + QStringLiteral("/stat"), "cpu  130 0 120 850 0 0 0 0 0 0\n");
    scheduler.advance(60);
    ASSERT_EQ(cpuFires.payloads.size(), 1) << "the baseline taken at start lets the first tick fire";
    EXPECT_EQ(cpuFires.payloads.first().data.value(QStringLiteral("cpuUsage")), PayloadValue::number(50));
    scheduler.advance(60);
    EXPECT_EQ(cpuFires.payloads.size(), 1) << "no ticks elapsed: nothing fires";
    writeFile(proc + QStringLiteral("/stat"), "cpu  10 0 10 10 0 0 0 0 0 0\n");
    scheduler.advance(60);
    ASSERT_EQ(cpuFires.payloads.size(), 2);
    EXPECT_EQ(cpuFires.payloads.last().data.value(QStringLiteral("value")), PayloadValue::number(0))
        << "counters that went backwards re-seed and report 0";

    auto memory = monitor(QStringLiteral("memory_usage"));
    Fires memoryFires;
    memoryFires.attach(*memory);
    memory->start();
    scheduler.advance(60);
    ASSERT_EQ(memoryFires.payloads.size(), 1);
    EXPECT_EQ(memoryFires.payloads.first().data.value(QStringLiteral("memoryUsage")), PayloadValue::number(75));
    EXPECT_EQ(memoryFires.payloads.first().data.value(QStringLiteral("totalGB")), PayloadValue::number(7.63));

    auto battery = monitor(QStringLiteral("battery_level"));
    Fires batteryFires;
    batteryFires.attach(*battery);
    battery->start();
    scheduler.advance(60);
    ASSERT_EQ(batteryFires.payloads.size(), 1);
    EXPECT_EQ(batteryFires.payloads.first().data.value(QStringLiteral("batteryLevel")), PayloadValue::number(45));
    EXPECT_EQ(batteryFires.payloads.first().data.value(QStringLiteral("isCharging")), PayloadValue::boolean(true));

    auto disk = monitor(QStringLiteral("disk_space"), QStringLiteral("diskPath"), root.path());
    auto missingDisk = monitor(QStringLiteral("disk_space"), QStringLiteral("diskPath"), root.filePath(QStringLiteral("nope")));
    auto unknown = monitor(QStringLiteral("gpu"));
    Fires diskFires, missingFires, unknownFires;
    diskFires.attach(*disk);
    missingFires.attach(*missingDisk);
    unknownFires.attach(*unknown);
    disk->start();
    missingDisk->start();
    unknown->start();
    scheduler.advance(60);
    ASSERT_EQ(diskFires.payloads.size(), 1);
    EXPECT_GT(*diskFires.payloads.first().data.value(QStringLiteral("totalGB")).doubleValue(), 0.0);
    EXPECT_TRUE(missingFires.payloads.isEmpty());
    EXPECT_TRUE(unknownFires.payloads.isEmpty());
}

TEST(ProcessMonitorTrigger, FixtureProcessesAndRestartedCounters)
{
    QTemporaryDir root;
    const QString proc = root.path();
    auto process = [&](int pid, const QByteArray& comm, quint64 utime, quint64 stime, quint64 pages) {
        const QString base = proc + u'/' + QString::number(pid);
        writeFile(base + QStringLiteral("/comm"), comm + '\n');
        writeFile(base + QStringLiteral("/cmdline"), "/usr/bin/" + comm + QByteArray("\0--flag", 7));
        writeFile(base + QStringLiteral("/stat"), QByteArray::number(pid) + " (" + comm + " x) S 1 1 1 0 -1 0 0 0 0 0 "
                                                      + QByteArray::number(utime) + ' ' + QByteArray::number(stime)
                                                      + " 0 0 20 0 1 0 0 0\n");
        writeFile(base + QStringLiteral("/statm"), "1000 " + QByteArray::number(pages) + " 0 0 0 0 0\n");
    };
    process(40, "bash", 0, 0, 10);
    process(7, "firefox-bin", 100, 100, 2560);

    EXPECT_EQ(ProcessMonitorTrigger::findProcess(proc, QStringLiteral("FIREFOX"))->pid, 7);
    EXPECT_FALSE(ProcessMonitorTrigger::findProcess(proc, QString()));

    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    ProcessMonitorTrigger monitor(nodeWith(QStringLiteral("emitter.process"),
                                           {{QStringLiteral("appName"), AnyCodable(QStringLiteral("firefox"))},
                                            {QStringLiteral("pollInterval"), AnyCodable(QStringLiteral("7s"))}}),
                                  clock, scheduler, proc);
    EXPECT_EQ(monitor.pollInterval(), 5);
    Fires fires;
    fires.attach(monitor);
    monitor.start();
    clock.advance(5);
    scheduler.advance(5);
    ASSERT_EQ(fires.payloads.size(), 1);
    EXPECT_EQ(fires.payloads.first().data.value(QStringLiteral("cpuUsage")), PayloadValue::number(0));
    EXPECT_EQ(fires.payloads.first().data.value(QStringLiteral("memoryMB")),
              PayloadValue::number(2560.0 * double(sysconf(_SC_PAGESIZE)) / 1048576.0));
    EXPECT_EQ(fires.payloads.first().data.value(QStringLiteral("processName")).stringValue(), QStringLiteral("firefox-bin"));

    const long hz = sysconf(_SC_CLK_TCK);
    process(7, "firefox-bin", 100 + quint64(hz), 100 + quint64(hz), 2560);  // two seconds of CPU in five
    clock.advance(5);
    scheduler.advance(5);
    EXPECT_EQ(fires.payloads.last().data.value(QStringLiteral("cpuUsage")), PayloadValue::number(40));

    process(7, "firefox-bin", 1, 1, 2560);  // restarted under the same pid
    clock.advance(5);
    scheduler.advance(5);
    EXPECT_EQ(fires.payloads.last().data.value(QStringLiteral("cpuUsage")), PayloadValue::number(0));

    QDir(proc + QStringLiteral("/7")).removeRecursively();
    clock.advance(5);
    scheduler.advance(5);
    EXPECT_EQ(fires.payloads.last().data.value(QStringLiteral("isRunning")), PayloadValue::boolean(false));
    EXPECT_EQ(fires.payloads.last().data.value(QStringLiteral("pid")), PayloadValue::number(0));
    EXPECT_EQ(fires.payloads.last().data.value(QStringLiteral("processName")).stringValue(), QStringLiteral("firefox"));
}

TEST(ProcessMonitorTrigger, SeesABusyChildProcessUseTheProcessor)
{
    // A shell under a name of its own, so the monitor finds this child alone.
    QTemporaryDir folder;
    const QString name = QStringLiteral("fwbusy%1").arg(QCoreApplication::applicationPid() % 100000);
    const QString shell = folder.filePath(name);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sh"), shell));
    QProcess child;
    child.start(shell, {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
    ASSERT_TRUE(child.waitForStarted());

    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    ProcessMonitorTrigger monitor(nodeWith(QStringLiteral("emitter.process"),
                                           {{QStringLiteral("appName"), AnyCodable(name)},
                                            {QStringLiteral("pollInterval"), AnyCodable(QStringLiteral("1s"))}}),
                                  clock, scheduler);
    Fires fires;
    fires.attach(monitor);
    monitor.start();
    scheduler.advance(1);
    ASSERT_EQ(fires.payloads.size(), 1);
    EXPECT_EQ(fires.payloads.first().data.value(QStringLiteral("pid")), PayloadValue::number(double(child.processId())));
    const quint64 seeded = SystemSampling::readProcessUsage(QStringLiteral("/proc"), child.processId())->cpuNanoseconds;
    // Wait (without sleeping) until the child has burnt a few clock ticks.
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        const auto now = SystemSampling::readProcessUsage(QStringLiteral("/proc"), child.processId());
        if (now && now->cpuNanoseconds > seeded + 50'000'000)
            break;
        QCoreApplication::processEvents();
    }
    clock.advance(1);
    scheduler.advance(1);
    child.kill();
    child.waitForFinished();
    ASSERT_EQ(fires.payloads.size(), 2);
    EXPECT_GT(*fires.payloads.last().data.value(QStringLiteral("cpuUsage")).doubleValue(), 0.0);
    EXPECT_EQ(fires.payloads.last().data.value(QStringLiteral("isRunning")), PayloadValue::boolean(true));
}

TEST(ProcessMonitorTrigger, FindsAProcessByItsApplicationsName)
{
    // The application picker stores a desktop entry's Name; the process
    // behind it is found through the entry that runs it.
    QTemporaryDir root, applications;
    const QString proc = root.path();
    writeFile(proc + QStringLiteral("/7/comm"), "gnome-text-edit\n");
    writeFile(proc + QStringLiteral("/7/cmdline"), QByteArray("/usr/bin/gnome-text-editor\0--new", 32));
    writeFile(proc + QStringLiteral("/7/stat"), "7 (gnome-text-edit) S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 0 0\n");
    writeFile(proc + QStringLiteral("/7/statm"), "1000 10 0 0 0 0 0\n");
    writeFile(applications.path() + QStringLiteral("/org.gnome.TextEditor.desktop"),
              "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=gnome-text-editor %U\n");
    ManualTimeoutScheduler scheduler;
    SystemApplicationWatcher watcher({proc, {applications.path()}, QStringLiteral(":9999")}, scheduler);
    EXPECT_FALSE(ProcessMonitorTrigger::findProcess(proc, QStringLiteral("Text Editor")));
    const auto found = ProcessMonitorTrigger::findProcess(proc, QStringLiteral("text editor"), &watcher);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->pid, 7);
    EXPECT_FALSE(ProcessMonitorTrigger::findProcess(proc, QStringLiteral("Calculator"), &watcher));
}
