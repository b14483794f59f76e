#pragma once

#include <QString>

#include <optional>

// Readings of the running system from the kernel's /proc and /sys trees,
// under a root that tests point at fixture folders.
namespace SystemSampling {

struct CpuTicks {
    quint64 user = 0;    // user time
    quint64 system = 0;  // system time, with interrupts and stolen time
    quint64 idle = 0;    // idle time, with waiting for I/O
    quint64 nice = 0;
    bool operator==(const CpuTicks&) const = default;
};
// The "cpu" line of <proc>/stat, summed over all processors.
std::optional<CpuTicks> readCpuTicks(const QString& procRoot);

struct Memory {
    quint64 usedBytes = 0;
    quint64 totalBytes = 0;
};
// From <proc>/meminfo: total, and used as total less what is available.
std::optional<Memory> readMemory(const QString& procRoot);

struct Disk {
    qint64 totalBytes = 0;
    qint64 freeBytes = 0;  // available to unprivileged users
};
std::optional<Disk> readDisk(const QString& path);

struct Battery {
    double level = 0;  // percent
    bool isCharging = false;
};
// The first battery of <sys>/class/power_supply, by name.
std::optional<Battery> readBattery(const QString& sysRoot);

struct Process {
    qint64 pid = 0;
    QString name;        // the kernel's command name
    QString executable;  // the first word of its command line
};
// Processes in ascending pid order.
QList<Process> listProcesses(const QString& procRoot);

struct ProcessUsage {
    quint64 cpuNanoseconds = 0;  // user + system time
    quint64 residentBytes = 0;
};
std::optional<ProcessUsage> readProcessUsage(const QString& procRoot, qint64 pid);

}  // namespace SystemSampling
