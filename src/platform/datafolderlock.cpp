#include "platform/datafolderlock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The holder's process id as the file says it, or none when it says none yet.
std::optional<pid_t> pidIn(int descriptor)
{
    char text[32] = {};
    const ssize_t length = ::pread(descriptor, text, sizeof text - 1, 0);
    if (length <= 0)
        return std::nullopt;
    bool ok = false;
    const qlonglong pid = QByteArray(text, int(length)).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return pid_t(pid);
}

}  // namespace

std::expected<DataFolderLock, DataFolderLock::Failure> DataFolderLock::take(const QString& folder)
{
    const QString path = QDir(folder).filePath(fileName);
    // Close-on-exec: a program a flow starts never holds the folder.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return std::unexpected(Failure{std::nullopt, QStringLiteral("%1 could not be opened: %2").arg(path, systemMessage(errno))});
    int taken;
    do {
        taken = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (taken != 0 && errno == EINTR);
    if (taken != 0) {
        const int error = errno;
        Failure failure;
        if (error == EWOULDBLOCK)
            failure.heldBy = Held{pidIn(descriptor), path};
        else
            failure.message = QStringLiteral("%1 could not be locked: %2").arg(path, systemMessage(error));
        ::close(descriptor);
        return std::unexpected(failure);
    }
    const QByteArray pid = QByteArray::number(qlonglong(::getpid())) + '\n';
    if (::ftruncate(descriptor, 0) != 0 || ::pwrite(descriptor, pid.constData(), size_t(pid.size()), 0) != pid.size()) {
        // The lock holds without the id: a refused start then says only
        // that another process holds the folder.
    }
    return DataFolderLock(descriptor, path);
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1)), m_path(std::move(other.m_path))
{
}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept
{
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

DataFolderLock::~DataFolderLock()
{
    // The id stays in the file: a later holder writes its own over it, and a
    // reader that finds the lock free never reads it.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

QString DataFolderLock::refusal(const Failure& failure, const QString& folder)
{
    if (!failure.heldBy)
        return QStringLiteral("The data folder %1 cannot be held: %2").arg(folder, failure.message);
    const QString who = failure.heldBy->pid ? QStringLiteral("Ferrowisps process %1").arg(*failure.heldBy->pid)
                                            : QStringLiteral("another Ferrowisps process");
    return QStringLiteral("The data folder %1 is in use by %2; only one process may use a data folder at a time "
                          "(the lock is %3)")
        .arg(folder, who, failure.heldBy->lockFile);
}
