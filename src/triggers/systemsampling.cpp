#include "triggers/systemsampling.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>
#include <unistd.h>

namespace SystemSampling {

namespace {

std::optional<QByteArray> readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.read(1 << 20);
}

quint64 clockTicksPerSecond()
{
    static const quint64 ticks = [] {
        const long value = ::sysconf(_SC_CLK_TCK);
        return value > 0 ? quint64(value) : quint64(100);
    }();
    return ticks;
}

quint64 pageSize()
{
    static const quint64 size = [] {
        const long value = ::sysconf(_SC_PAGESIZE);
        return value > 0 ? quint64(value) : quint64(4096);
    }();
    return size;
}

}  // namespace

std::optional<CpuTicks> readCpuTicks(const QString& procRoot)
{
    const auto text = readSmallFile(procRoot + QStringLiteral("/stat"));
    if (!text)
        return std::nullopt;
    for (const QByteArray& line : text->split('\n')) {
        if (!line.startsWith("cpu "))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        // cpu user nice system idle iowait irq softirq steal ...
        if (fields.size() < 5)
            return std::nullopt;
        auto field = [&](int i) { return i < fields.size() ? fields.at(i).toULongLong() : 0ULL; };
        CpuTicks ticks;
        ticks.user = field(1);
        ticks.nice = field(2);
        ticks.system = field(3) + field(6) + field(7) + field(8);
        ticks.idle = field(4) + field(5);
        return ticks;
    }
    return std::nullopt;
}

std::optional<Memory> readMemory(const QString& procRoot)
{
    const auto text = readSmallFile(procRoot + QStringLiteral("/meminfo"));
    if (!text)
        return std::nullopt;
    std::optional<quint64> total, available;
    for (const QByteArray& line : text->split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        const quint64 kib = fields.at(1).toULongLong();
        if (fields.at(0) == "MemTotal:")
            total = kib * 1024;
        else if (fields.at(0) == "MemAvailable:")
            available = kib * 1024;
    }
    if (!total || !available || *available > *total)
        return std::nullopt;
    return Memory{*total - *available, *total};
}

std::optional<Disk> readDisk(const QString& path)
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    const qint64 total = qint64(info.f_blocks) * qint64(info.f_frsize);
    const qint64 free = qint64(info.f_bavail) * qint64(info.f_frsize);
    if (total < 1)
        return std::nullopt;
    return Disk{total, free};
}

std::optional<Battery> readBattery(const QString& sysRoot)
{
    QDir supplies(sysRoot + QStringLiteral("/class/power_supply"));
    const QStringList names = supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString base = supplies.filePath(name) + u'/';
        const auto type = readSmallFile(base + QStringLiteral("type"));
        if (!type || type->trimmed() != "Battery")
            continue;
        Battery battery;
        if (const auto capacity = readSmallFile(base + QStringLiteral("capacity"))) {
            battery.level = capacity->trimmed().toDouble();
        } else {
            const auto now = readSmallFile(base + QStringLiteral("energy_now"));
            const auto full = readSmallFile(base + QStringLiteral("energy_full"));
            const double maximum = full ? full->trimmed().toDouble() : 0;
            battery.level = now && maximum >= 1 ? now->trimmed().toDouble() / maximum * 100.0 : 0;
        }
        const auto status = readSmallFile(base + QStringLiteral("status"));
        battery.isCharging = status && status->trimmed() == "Charging";
        return battery;
    }
    return std::nullopt;
}

QList<Process> listProcesses(const QString& procRoot)
{
    QList<Process> processes;
    QDir proc(procRoot);
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        const auto comm = readSmallFile(proc.filePath(entry) + QStringLiteral("/comm"));
        if (!comm)
            continue;
        Process process;
        process.pid = pid;
        process.name = QString::fromUtf8(comm->trimmed());
        if (const auto cmdline = readSmallFile(proc.filePath(entry) + QStringLiteral("/cmdline")))
            process.executable = QFileInfo(QString::fromUtf8(cmdline->left(cmdline->indexOf('\0')))).fileName();
        processes << process;
    }
    std::sort(processes.begin(), processes.end(), [](const Process& a, const Process& b) { return a.pid < b.pid; });
    return processes;
}

std::optional<ProcessUsage> readProcessUsage(const QString& procRoot, qint64 pid)
{
    const QString base = procRoot + u'/' + QString::number(pid);
    const auto stat = readSmallFile(base + QStringLiteral("/stat"));
    const auto statm = readSmallFile(base + QStringLiteral("/statm"));
    if (!stat || !statm)
        return std::nullopt;
    // The command name in parentheses may hold spaces; fields count from after it.
    const qsizetype close = stat->lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat->mid(close + 2).simplified().split(' ');
    // After ")": state(0) ppid(1) ... utime(11) stime(12).
    const QList<QByteArray> pages = statm->simplified().split(' ');
    if (fields.size() < 13 || pages.size() < 2)
        return std::nullopt;
    bool userOK = false, systemOK = false, residentOK = false;
    const quint64 user = fields.at(11).toULongLong(&userOK);
    const quint64 system = fields.at(12).toULongLong(&systemOK);
    const quint64 resident = pages.at(1).toULongLong(&residentOK);
    if (!userOK || !systemOK || !residentOK)
        return std::nullopt;
    const quint64 ticks = clockTicksPerSecond();
    return ProcessUsage{(user + system) * (1'000'000'000ULL / ticks), resident * pageSize()};
}

}  // namespace SystemSampling
