#include "store/ownersecretfile.h"

#include "platform/appdatadirectory.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// An exclusive lock on a lock file of its own, held for one read-modify-write.
// The secrets file itself cannot carry the lock: every write replaces it with
// a new file, and a lock on the old one would not stop the next writer.
class ExclusiveFileLock {
public:
    explicit ExclusiveFileLock(const QString& path)
    {
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0)
            return;
        int locked = 0;
        do {
            locked = ::flock(m_fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        if (locked != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~ExclusiveFileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);   // closing releases the lock
    }
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A small header so that a file of another kind is never taken for secrets.
constexpr quint32 kMagic = 0x46575343;  // "FWSC"
constexpr quint32 kVersion = 1;

// The lock for one change of the secrets file at `path`, or none when it
// cannot be had (then nothing may be changed).
std::unique_ptr<ExclusiveFileLock> lockForChange(const QString& path)
{
    if (!makePrivateFolder(QFileInfo(path).absolutePath()).isEmpty())
        return nullptr;
    auto lock = std::make_unique<ExclusiveFileLock>(path + QStringLiteral(".lock"));
    return lock->isHeld() ? std::move(lock) : nullptr;
}

}  // namespace

OwnerOnlySecretFile::OwnerOnlySecretFile(QString path)
    : m_path(std::move(path))
{
}

std::optional<QMap<QString, QString>> OwnerOnlySecretFile::load() const
{
    QFile file(m_path);
    if (!file.exists())
        return QMap<QString, QString>{};
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint32 version = 0;
    QMap<QString, QString> entries;
    in >> magic >> version >> entries;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion)
        return std::nullopt;
    return entries;
}

bool OwnerOnlySecretFile::save(const QMap<QString, QString>& entries) const
{
    const QFileInfo info(m_path);
    if (!makePrivateFolder(info.absolutePath()).isEmpty())
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Owner-only before any secret byte is written into the temporary file.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kVersion << entries;
    if (out.status() != QDataStream::Ok) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

namespace {

SecretError unreadable(const QString& path)
{
    return SecretError::unavailable(QStringLiteral("The secrets file %1 cannot be read").arg(path));
}

} // namespace

std::expected<QString, SecretError> OwnerOnlySecretFile::read(const QString& key) const
{
    const auto entries = load();
    if (!entries)
        return std::unexpected(unreadable(m_path));
    const auto it = entries->constFind(key);
    if (it == entries->cend())
        return std::unexpected(SecretError::notFound());
    return it.value().isNull() ? QStringLiteral("") : it.value();
}

std::expected<void, SecretError> OwnerOnlySecretFile::write(const QString& key, const QString& value)
{
    const auto lock = lockForChange(m_path);
    if (!lock)
        return std::unexpected(SecretError::unavailable(QStringLiteral("The secrets file %1 cannot be locked").arg(m_path)));
    auto entries = load();
    // An unreadable file is not overwritten: that would lose every other secret.
    if (!entries)
        return std::unexpected(unreadable(m_path));
    entries->insert(key, value.isNull() ? QStringLiteral("") : value);
    if (!save(*entries))
        return std::unexpected(SecretError::unavailable(QStringLiteral("The secrets file %1 cannot be written").arg(m_path)));
    return {};
}

std::expected<void, SecretError> OwnerOnlySecretFile::remove(const QString& key)
{
    const auto lock = lockForChange(m_path);
    if (!lock)
        return std::unexpected(SecretError::unavailable(QStringLiteral("The secrets file %1 cannot be locked").arg(m_path)));
    auto entries = load();
    if (!entries)
        return std::unexpected(unreadable(m_path));
    if (entries->remove(key) == 0)
        return {};
    if (!save(*entries))
        return std::unexpected(SecretError::unavailable(QStringLiteral("The secrets file %1 cannot be written").arg(m_path)));
    return {};
}
