#include "triggers/monitortriggers.h"

#include "model/nodeconfig.h"
#include "platform/wallclock.h"
#include "platform/timeoutscheduling.h"
#include "triggers/appeventtrigger.h"
#include "triggers/triggerservices.h"

namespace {

constexpr double kBytesPerGB = 1'073'741'824.0;
constexpr double kBytesPerMiB = 1'048'576.0;

}  // namespace

// --- PollingTrigger ---

PollingTrigger::PollingTrigger(const WallClock& clock, TimeoutScheduling& scheduler, double pollInterval)
    : m_clock(clock), m_scheduler(scheduler), m_pollInterval(pollInterval)
{
}

PollingTrigger::~PollingTrigger()
{
    m_scheduler.cancel(m_pollID);
}

void PollingTrigger::start()
{
    if (m_running)
        return;
    m_running = true;
    started();
    scheduleNext();
}

void PollingTrigger::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_scheduler.cancel(m_pollID);
    stopped();
}

void PollingTrigger::scheduleNext()
{
    m_scheduler.schedule(m_pollID, m_pollInterval, [this] {
        if (!m_running)
            return;
        scheduleNext();
        poll();
    });
}

// --- ProcessMonitorTrigger ---

ProcessMonitorTrigger::ProcessMonitorTrigger(const WorkflowNode& node, const WallClock& clock,
                                             TimeoutScheduling& scheduler, QString procRoot,
                                             const ApplicationEventSource* applications)
    : PollingTrigger(clock, scheduler, pollIntervalSeconds(nodeconfig::text(node.config(), QStringLiteral("pollInterval"), {}))),
      m_appName(nodeconfig::text(node.config(), QStringLiteral("appName"), QString())), m_procRoot(std::move(procRoot)),
      m_applications(applications)
{
}

ProcessMonitorTrigger::~ProcessMonitorTrigger()
{
    stop();
}

std::optional<SystemSampling::Process> ProcessMonitorTrigger::findProcess(const QString& procRoot,
                                                                          const QString& appName,
                                                                          const ApplicationEventSource* applications)
{
    if (appName.isEmpty())
        return std::nullopt;
    const auto processes = SystemSampling::listProcesses(procRoot);
    for (const auto& process : processes) {
        if (process.name.contains(appName, Qt::CaseInsensitive))
            return process;
    }
    for (const auto& process : processes) {
        if (process.executable.contains(appName, Qt::CaseInsensitive))
            return process;
    }
    // The application picker stores a desktop entry's name ("Text
    // Editor"), which no process or executable name holds.
    if (applications) {
        for (const auto& process : processes) {
            const auto application = applications->applicationOfProcess(process.pid);
            if (application && application->name.compare(appName, Qt::CaseInsensitive) == 0)
                return process;
        }
    }
    return std::nullopt;
}

void ProcessMonitorTrigger::stopped()
{
    m_previousCPUTime.reset();
    m_previousTimestamp.reset();
}

void ProcessMonitorTrigger::poll()
{
    const QDateTime now = m_clock.now();
    const auto measuredAt = m_clock.monotonicNow();
    auto sample = [&](const QString& name, double cpu, qint64 pid, double memory, bool running) {
        fire(Payload{{QStringLiteral("processName"), PayloadValue::string(name)},
                     {QStringLiteral("value"), PayloadValue::number(cpu)},
                     {QStringLiteral("pid"), PayloadValue::number(double(pid))},
                     {QStringLiteral("cpuUsage"), PayloadValue::number(cpu)},
                     {QStringLiteral("memoryMB"), PayloadValue::number(memory)},
                     {QStringLiteral("isRunning"), PayloadValue::boolean(running)},
                     {QStringLiteral("timestamp"), PayloadValue::string(payloadTimestamp(now))}});
    };
    const auto process = findProcess(m_procRoot, m_appName, m_applications);
    if (!process) {
        stopped();
        sample(m_appName, 0, 0, 0, false);
        return;
    }
    const QString name = process->name.isEmpty() ? m_appName : process->name;
    const auto usage = SystemSampling::readProcessUsage(m_procRoot, process->pid);
    if (!usage) {
        sample(name, 0, process->pid, 0, true);
        return;
    }
    double cpu = 0;
    // Another process under the name, or a counter that went backwards, starts
    // a new baseline instead of reporting a nonsensical figure.
    const bool sameProcess = process->pid == m_previousPid;
    if (sameProcess && m_previousCPUTime && m_previousTimestamp && *m_previousCPUTime <= usage->cpuNanoseconds) {
        const double elapsed = std::chrono::duration<double>(measuredAt - *m_previousTimestamp).count();
        if (elapsed > 0)
            cpu = roundedTo(double(usage->cpuNanoseconds - *m_previousCPUTime) / 1e9 / elapsed * 100.0, 1);
    }
    m_previousCPUTime = usage->cpuNanoseconds;
    m_previousTimestamp = measuredAt;
    m_previousPid = process->pid;
    sample(name, cpu, process->pid, roundedTo(double(usage->residentBytes) / kBytesPerMiB, 1), true);
}

// --- ResourceMonitorTrigger ---

ResourceMonitorTrigger::ResourceMonitorTrigger(const WorkflowNode& node, const WallClock& clock,
                                               TimeoutScheduling& scheduler, QString procRoot, QString sysRoot)
    : PollingTrigger(clock, scheduler, pollIntervalSeconds(nodeconfig::text(node.config(), QStringLiteral("pollInterval"), {}))),
      m_metric(nodeconfig::text(node.config(), QStringLiteral("metric"), QStringLiteral("cpu_usage"))),
      m_diskPath(nodeconfig::text(node.config(), QStringLiteral("diskPath"), QStringLiteral("/"))),
      m_procRoot(std::move(procRoot)), m_sysRoot(std::move(sysRoot))
{
}

ResourceMonitorTrigger::~ResourceMonitorTrigger()
{
    stop();
}

void ResourceMonitorTrigger::start()
{
    static const QStringList metrics{QStringLiteral("cpu_usage"), QStringLiteral("memory_usage"),
                                     QStringLiteral("disk_space"), QStringLiteral("battery_level")};
    if (!metrics.contains(m_metric))
        return;
    if (m_metric == u"cpu_usage")
        m_previousCPUInfo = SystemSampling::readCpuTicks(m_procRoot);
    PollingTrigger::start();
}

void ResourceMonitorTrigger::stopped()
{
    m_previousCPUInfo.reset();
}

void ResourceMonitorTrigger::sampleCpu()
{
    const auto current = SystemSampling::readCpuTicks(m_procRoot);
    if (!current || !m_previousCPUInfo) {
        m_previousCPUInfo = SystemSampling::readCpuTicks(m_procRoot);
        return;
    }
    const SystemSampling::CpuTicks previous = *m_previousCPUInfo;
    m_previousCPUInfo = current;
    const bool backwards = current->user < previous.user || current->system < previous.system
                           || current->idle < previous.idle || current->nice < previous.nice;
    double usage = 0;
    if (!backwards) {
        const quint64 busy = (current->user - previous.user) + (current->system - previous.system)
                             + (current->nice - previous.nice);
        const quint64 total = busy + (current->idle - previous.idle);
        if (total == 0)
            return;
        usage = roundedTo(double(busy) / double(total) * 100.0, 1);
    }
    fire(Payload{{QStringLiteral("metric"), PayloadValue::string(QStringLiteral("cpu_usage"))},
                 {QStringLiteral("value"), PayloadValue::number(usage)},
                 {QStringLiteral("cpuUsage"), PayloadValue::number(usage)},
                 {QStringLiteral("timestamp"), PayloadValue::string(payloadTimestamp(m_clock.now()))}});
}

void ResourceMonitorTrigger::poll()
{
    const PayloadValue timestamp = PayloadValue::string(payloadTimestamp(m_clock.now()));
    if (m_metric == u"cpu_usage") {
        sampleCpu();
    } else if (m_metric == u"memory_usage") {
        const auto memory = SystemSampling::readMemory(m_procRoot);
        if (!memory)
            return;
        const double usage
            = memory->totalBytes ? roundedTo(double(memory->usedBytes) / double(memory->totalBytes) * 100.0, 1) : 0;
        fire(Payload{{QStringLiteral("metric"), PayloadValue::string(QStringLiteral("memory_usage"))},
                     {QStringLiteral("value"), PayloadValue::number(usage)},
                     {QStringLiteral("memoryUsage"), PayloadValue::number(usage)},
                     {QStringLiteral("usedGB"), PayloadValue::number(roundedTo(memory->usedBytes / kBytesPerGB, 2))},
                     {QStringLiteral("totalGB"), PayloadValue::number(roundedTo(memory->totalBytes / kBytesPerGB, 2))},
                     {QStringLiteral("timestamp"), timestamp}});
    } else if (m_metric == u"disk_space") {
        const auto disk = SystemSampling::readDisk(m_diskPath);
        if (!disk)
            return;
        const double used = double(disk->totalBytes - disk->freeBytes);
        const double usage = roundedTo(used / double(disk->totalBytes) * 100.0, 1);
        fire(Payload{{QStringLiteral("metric"), PayloadValue::string(QStringLiteral("disk_space"))},
                     {QStringLiteral("value"), PayloadValue::number(usage)},
                     {QStringLiteral("usedPercent"), PayloadValue::number(usage)},
                     {QStringLiteral("freeGB"), PayloadValue::number(roundedTo(disk->freeBytes / kBytesPerGB, 2))},
                     {QStringLiteral("totalGB"), PayloadValue::number(roundedTo(disk->totalBytes / kBytesPerGB, 2))},
                     {QStringLiteral("path"), PayloadValue::string(m_diskPath)},
                     {QStringLiteral("timestamp"), timestamp}});
    } else if (m_metric == u"battery_level") {
        const auto battery = SystemSampling::readBattery(m_sysRoot);
        if (!battery)
            return;
        const double level = roundedTo(battery->level, 1);
        fire(Payload{{QStringLiteral("metric"), PayloadValue::string(QStringLiteral("battery_level"))},
                     {QStringLiteral("value"), PayloadValue::number(level)},
                     {QStringLiteral("batteryLevel"), PayloadValue::number(level)},
                     {QStringLiteral("isCharging"), PayloadValue::boolean(battery->isCharging)},
                     {QStringLiteral("timestamp"), timestamp}});
    }
}
