#include "platform/openfilelimit.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>

namespace {

// The most descriptors the kernel lets one process have.
rlim_t kernelCeiling()
{
    QFile file(QStringLiteral("/proc/sys/fs/nr_open"));
    bool ok = false;
    rlim_t value = 0;
    if (file.open(QIODevice::ReadOnly))
        value = rlim_t(file.readAll().trimmed().toULongLong(&ok));
    return ok && value > 0 ? value : rlim_t(1) << 20;
}

}  // namespace

std::expected<quint64, QString> raiseOpenFileLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    const rlim_t target = limit.rlim_max == RLIM_INFINITY ? kernelCeiling() : limit.rlim_max;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= target)
        return quint64(limit.rlim_cur);
    limit.rlim_cur = target;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
        return std::unexpected(QString::fromLocal8Bit(std::strerror(errno)));
    return quint64(target);
}
