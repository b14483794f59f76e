#pragma once

#include "model/workflownode.h"
#include "triggers/systemsampling.h"
#include "triggers/triggerprotocol.h"

#include <QDateTime>
#include <QUuid>

#include <chrono>
#include <optional>

class ApplicationEventSource;
class TimeoutScheduling;
class WallClock;

// A repeating poll on the scheduler: the first one interval after start.
class PollingTrigger : public TriggerProtocol {
public:
    ~PollingTrigger() override;
    void start() override;
    void stop() override;
    double pollInterval() const { return m_pollInterval; }

protected:
    PollingTrigger(const WallClock& clock, TimeoutScheduling& scheduler, double pollInterval);
    virtual void started() { }
    virtual void stopped() { }
    virtual void poll() = 0;

    const WallClock& m_clock;

private:
    void scheduleNext();

    TimeoutScheduling& m_scheduler;
    const double m_pollInterval;
    const QUuid m_pollID = QUuid::createUuid();
    bool m_running = false;
};

// Streams samples of one running program ("emitter.process"): whether it
// runs, its CPU usage over the last interval and its resident memory. Fires at
// every poll; judging the figures is left to the nodes downstream.
class ProcessMonitorTrigger final : public PollingTrigger {
public:
    ProcessMonitorTrigger(const WorkflowNode& node, const WallClock& clock, TimeoutScheduling& scheduler,
                          QString procRoot = QStringLiteral("/proc"), const ApplicationEventSource* applications = nullptr);
    ~ProcessMonitorTrigger() override;

    // The first process (by pid) whose command name or executable name holds
    // `appName`, ignoring case; else the first whose application (its
    // desktop entry's name, what the application picker stores) is
    // `appName`, ignoring case; none for an empty name.
    static std::optional<SystemSampling::Process> findProcess(const QString& procRoot, const QString& appName,
                                                              const ApplicationEventSource* applications = nullptr);

private:
    void stopped() override;
    void poll() override;

    const QString m_appName;
    const QString m_procRoot;
    const ApplicationEventSource* m_applications;
    std::optional<quint64> m_previousCPUTime;
    // On the clock's monotonic reading: the CPU share is over time passed.
    std::optional<std::chrono::steady_clock::time_point> m_previousTimestamp;
    qint64 m_previousPid = 0;
};

// Streams one system figure ("emitter.resource_monitor"): CPU usage, memory
// usage, the used space of one disk, or the battery level.
class ResourceMonitorTrigger final : public PollingTrigger {
public:
    ResourceMonitorTrigger(const WorkflowNode& node, const WallClock& clock, TimeoutScheduling& scheduler,
                           QString procRoot = QStringLiteral("/proc"), QString sysRoot = QStringLiteral("/sys"));
    ~ResourceMonitorTrigger() override;

    void start() override;

private:
    void stopped() override;
    void poll() override;
    void sampleCpu();

    const QString m_metric;
    const QString m_diskPath;
    const QString m_procRoot;
    const QString m_sysRoot;
    std::optional<SystemSampling::CpuTicks> m_previousCPUInfo;
};
