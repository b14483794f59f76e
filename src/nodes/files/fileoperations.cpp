#include "nodes/files/fileoperations.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

FileSystemError::FileSystemError(FileError error) : m_error(std::move(error)), m_what(m_error.message.toUtf8()) { }

namespace fileops {

namespace {

namespace fs = std::filesystem;

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

fs::path fsPath(const QString& path)
{
    return fs::path(encoded(path).toStdString());
}

QString systemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

FileError failure(int code, const QString& what)
{
    return FileError{code, what + QStringLiteral(": ") + systemText(code)};
}

FileError failure(const std::error_code& error, const QString& what)
{
    return FileError{error.value(), what + QStringLiteral(": ") + QString::fromStdString(error.message())};
}

QString quoted(const QString& path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

std::optional<struct stat> lstatOf(const QString& path)
{
    struct stat info {};
    if (::lstat(encoded(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

// rename(2) that refuses to replace: EEXIST when the name is taken. File
// systems without the flag get a check-then-rename, the best they allow.
int renameNoReplace(const QString& from, const QString& to)
{
    if (::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int code = errno;
    if (code != EINVAL && code != ENOSYS)
        return code;
    if (exists(to))
        return EEXIST;
    if (::rename(encoded(from).constData(), encoded(to).constData()) == 0)
        return 0;
    return errno;
}

QString moveText(const QString& from, const QString& to)
{
    return QStringLiteral("Could not move %1 to %2").arg(quoted(from), quoted(to));
}

// A folder, or a replacement across kinds, cannot simply be renamed over the
// old item: the old one is moved aside, the new one put in its place, and
// only then the old one removed. If the new one cannot be placed, the old one
// goes back.
Result<QString> replaceByMovingAside(const QString& from, const QString& target, const HelperPathObserver& observer)
{
    const QString aside = helperPathBeside(target, QStringLiteral("replaced"));
    if (observer)
        observer(aside);
    if (const int code = renameNoReplace(target, aside))
        return std::unexpected(failure(code, moveText(from, target)));
    if (const int code = renameNoReplace(from, target)) {
        renameNoReplace(aside, target);
        return std::unexpected(failure(code, moveText(from, target)));
    }
    // The new item is in place; an old item that cannot be removed entirely
    // stays under its private name rather than failing a finished move.
    (void)removeItem(aside);
    return target;
}

Result<> copyTree(const QString& source, const QString& target)
{
    std::error_code error;
    const auto options = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
    fs::copy(fsPath(source), fsPath(target), options, error);
    if (error)
        return std::unexpected(failure(error, QStringLiteral("Could not copy %1 to %2").arg(quoted(source), quoted(target))));
    return {};
}

// The path with every link resolved, as far as it exists; the missing rest
// is appended as it stands.
QString resolvedPath(const QString& path)
{
    QString at = path;
    QString rest;
    for (;;) {
        char buffer[PATH_MAX];
        if (::realpath(encoded(at).constData(), buffer) != nullptr)
            return QFile::decodeName(buffer) + rest;
        if (at == QLatin1String("/") || at.isEmpty())
            return path;
        rest.prepend(QLatin1Char('/') + lastComponent(at));
        at = parentOf(at);
    }
}

// Whether `target` lies inside the folder `source` (links resolved): a copy
// there would copy its own growing copy again, down to the path length limit.
bool liesInsideFolder(const QString& target, const QString& source)
{
    const auto item = lstatOf(source);
    if (!item || !S_ISDIR(item->st_mode))
        return false;
    const QString folder = resolvedPath(source);
    const QString place = resolvedPath(parentOf(target));
    return place == folder || place.startsWith(folder == QLatin1String("/") ? folder : folder + QLatin1Char('/'));
}

bool onSameFileSystem(const QString& source, const QString& targetFolder)
{
    const auto item = lstatOf(source);
    struct stat folder {};
    if (!item || ::stat(encoded(targetFolder).constData(), &folder) != 0)
        return true; // let rename(2) decide
    return item->st_dev == folder.st_dev;
}

} // namespace

bool exists(const QString& path)
{
    return lstatOf(path).has_value();
}

bool isLink(const QString& path)
{
    const auto info = lstatOf(path);
    return info && S_ISLNK(info->st_mode);
}

bool isFolder(const QString& path)
{
    struct stat info {};
    return ::stat(encoded(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<qint64> itemSize(const QString& path)
{
    const auto info = lstatOf(path);
    if (!info)
        return std::nullopt;
    return qint64(info->st_size);
}

std::optional<qint64> fileSize(const QString& path)
{
    struct stat info {};
    if (::stat(encoded(path).constData(), &info) != 0)
        return std::nullopt;
    return qint64(info.st_size);
}

ItemDates itemDates(const QString& path)
{
    struct statx info {};
    ItemDates dates;
    if (::statx(AT_FDCWD, encoded(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0)
        return dates;
    const auto toDate = [](const struct statx_timestamp& stamp) {
        return QDateTime::fromMSecsSinceEpoch(qint64(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000, Qt::UTC);
    };
    if (info.stx_mask & STATX_BTIME)
        dates.created = toDate(info.stx_btime);
    if (info.stx_mask & STATX_MTIME)
        dates.modified = toDate(info.stx_mtime);
    return dates;
}

bool isSameObject(const QString& first, const QString& second)
{
    const auto a = lstatOf(first);
    const auto b = lstatOf(second);
    return a && b && a->st_dev == b->st_dev && a->st_ino == b->st_ino;
}

Result<> makeFolders(const QString& path)
{
    std::error_code error;
    fs::create_directories(fsPath(path), error);
    if (error)
        return std::unexpected(failure(error, QStringLiteral("Could not create the folder %1").arg(quoted(path))));
    return {};
}

Result<> removeItem(const QString& path)
{
    std::error_code error;
    fs::remove_all(fsPath(path), error);
    if (error)
        return std::unexpected(failure(error, QStringLiteral("Could not remove %1").arg(quoted(path))));
    return {};
}

QString NameParts::joined() const
{
    return extension.isEmpty() ? base : base + QLatin1Char('.') + extension;
}

NameParts splitName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {name, {}};
    return {name.left(dot), name.mid(dot + 1)};
}

QString uniqueNumberedPath(const QString& path)
{
    const QString folder = parentOf(path);
    const NameParts parts = splitName(lastComponent(path));
    const QString prefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
    for (quint64 n = 1;; ++n) {
        NameParts numbered = parts;
        numbered.base += QLatin1Char('-') + QString::number(n);
        const QString candidate = prefix + numbered.joined();
        if (!exists(candidate))
            return candidate;
    }
}

QString helperPathBeside(const QString& target, const QString& purpose)
{
    // Names are limited to 255 bytes; the target's name only helps a person
    // who finds a leftover, so a long one is cut.
    const QString name = lastComponent(target).left(80);
    const QString random = QString::number(QRandomGenerator::global()->generate64(), 36);
    const QString folder = parentOf(target);
    return (folder == QLatin1String("/") ? folder : folder + QLatin1Char('/')) + QLatin1Char('.') + name
           + QStringLiteral(".ferrowisps-") + purpose + QLatin1Char('-') + random;
}

Result<QString> placeItem(const QString& from, const QString& target, Collision collision,
                          const HelperPathObserver& observer)
{
    if (collision == Collision::Number) {
        QString candidate = target;
        for (;;) {
            const int code = renameNoReplace(from, candidate);
            if (code == 0)
                return candidate;
            if (code != EEXIST)
                return std::unexpected(failure(code, moveText(from, candidate)));
            // Another writer took the name between our look and our rename:
            // the next free name is ours to try.
            candidate = uniqueNumberedPath(target);
        }
    }

    // Replace. A few rounds in case another writer creates or removes the
    // target while we decide how to replace it.
    for (int round = 0; round < 8; ++round) {
        const auto existing = lstatOf(target);
        if (!existing) {
            const int code = renameNoReplace(from, target);
            if (code == 0)
                return target;
            if (code == EEXIST)
                continue;
            return std::unexpected(failure(code, moveText(from, target)));
        }
        // Two names of one object (a hard link, or a letter-case variant on a
        // volume that ignores case): replacing would remove the item itself,
        // so the name counts as taken.
        if (isSameObject(from, target))
            return placeItem(from, target, Collision::Number, observer);
        const auto moving = lstatOf(from);
        if (!moving)
            return std::unexpected(failure(ENOENT, moveText(from, target)));
        if (!S_ISDIR(existing->st_mode) && !S_ISDIR(moving->st_mode)) {
            if (::rename(encoded(from).constData(), encoded(target).constData()) == 0)
                return target;
            return std::unexpected(failure(errno, moveText(from, target)));
        }
        return replaceByMovingAside(from, target, observer);
    }
    return std::unexpected(failure(EEXIST, moveText(from, target)));
}

Result<QString> copyItem(const QString& source, const QString& target, Collision collision,
                         const HelperPathObserver& observer)
{
    if (liesInsideFolder(target, source)) {
        return std::unexpected(FileError{EINVAL, QStringLiteral("Could not copy %1 to %2: a folder cannot be copied into itself")
                                                     .arg(quoted(source), quoted(target))});
    }
    const QString draft = helperPathBeside(target, QStringLiteral("copy"));
    if (observer)
        observer(draft);
    if (auto copied = copyTree(source, draft); !copied) {
        (void)removeItem(draft);
        return std::unexpected(copied.error());
    }
    auto placed = placeItem(draft, target, collision, observer);
    if (!placed)
        (void)removeItem(draft);
    return placed;
}

Result<> replaceFileContent(const QString& path, const QByteArray& bytes, const HelperPathObserver& observer)
{
    const auto failed = [&](int code) {
        return std::unexpected(FileError{code, QStringLiteral("Could not write %1: %2").arg(quoted(path), systemText(code))});
    };
    // The draft is made exclusively, with the mode a new file would get (the
    // umask applies); an existing file's permissions are carried over below.
    QString draft;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        draft = helperPathBeside(path, QStringLiteral("write"));
        if (observer)
            observer(draft);
        fd = ::open(encoded(draft).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return failed(errno);
    }
    if (fd < 0)
        return failed(EEXIST);
    const auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(encoded(draft).constData());
        return failed(code);
    };
    if (struct stat old {}; ::stat(encoded(path).constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (::fchmod(fd, old.st_mode & 07777) != 0)
            return abandon(errno);
    }
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return abandon(errno);
        written += n;
    }
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(encoded(draft).constData());
        return failed(code);
    }
    if (::rename(encoded(draft).constData(), encoded(path).constData()) != 0) {
        const int code = errno;
        ::unlink(encoded(draft).constData());
        return failed(code);
    }
    return {};
}

Result<QString> trashLink(const QString& path, const QString& trashFolder, const QDateTime& deletedAt)
{
    const auto failed = [&](int code) {
        return std::unexpected(
            FileError{code, QStringLiteral("Could not move %1 to the trash: %2").arg(quoted(path), systemText(code))});
    };
    if (auto made = makeFolders(parentOf(trashFolder)); !made)
        return std::unexpected(made.error());
    const QString filesFolder = trashFolder + QStringLiteral("/files");
    const QString infoFolder = trashFolder + QStringLiteral("/info");
    // The trash is the user's alone, as the desktop makes it.
    for (const QString& folder : {trashFolder, filesFolder, infoFolder}) {
        if (::mkdir(encoded(folder).constData(), 0700) != 0 && errno != EEXIST)
            return failed(errno);
    }
    const QByteArray record = QByteArrayLiteral("[Trash Info]\nPath=") + QUrl::toPercentEncoding(path, "/")
                              + QByteArrayLiteral("\nDeletionDate=")
                              + deletedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
                              + '\n';
    const NameParts parts = splitName(lastComponent(path));
    for (quint64 n = 0;; ++n) {
        NameParts numbered = parts;
        if (n > 0)
            numbered.base += QLatin1Char('-') + QString::number(n);
        const QString name = numbered.joined();
        // The record claims the name: made exclusively, before the item moves.
        const QByteArray infoPath = encoded(infoFolder + QLatin1Char('/') + name + QStringLiteral(".trashinfo"));
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return failed(errno);
        const bool written = ::write(fd, record.constData(), size_t(record.size())) == ssize_t(record.size());
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            ::unlink(infoPath.constData());
            return failed(writeError != 0 ? writeError : EIO);
        }
        const QString target = filesFolder + QLatin1Char('/') + name;
        int code = renameNoReplace(path, target);
        if (code == EXDEV) {
            // A link on another file system: the same link made in the trash,
            // then the original removed.
            const std::optional<QByteArray> linkText = [&]() -> std::optional<QByteArray> {
                QByteArray buffer(PATH_MAX, '\0');
                const ssize_t length = ::readlink(encoded(path).constData(), buffer.data(), size_t(buffer.size()));
                if (length < 0)
                    return std::nullopt;
                buffer.truncate(length);
                return buffer;
            }();
            code = !linkText ? errno
                   : ::symlink(linkText->constData(), encoded(target).constData()) != 0 ? errno
                                                                                         : 0;
            if (code == 0 && ::unlink(encoded(path).constData()) != 0) {
                code = errno;
                ::unlink(encoded(target).constData());
            }
        }
        if (code == 0)
            return target;
        ::unlink(infoPath.constData());
        if (code != EEXIST)
            return failed(code);
    }
}

Result<QString> moveItem(const QString& source, const QString& target, Collision collision,
                         const HelperPathObserver& observer)
{
    if (onSameFileSystem(source, parentOf(target))) {
        auto placed = placeItem(source, target, collision, observer);
        if (placed || placed.error().code != EXDEV)
            return placed;
    }
    // Across file systems: the copy is complete and in place before the
    // source goes.
    auto copied = copyItem(source, target, collision, observer);
    if (!copied)
        return copied;
    if (auto removed = removeItem(source); !removed) {
        return std::unexpected(FileError{removed.error().code,
                                         QStringLiteral("Copied %1 to %2, but could not remove the original: %3")
                                             .arg(quoted(source), quoted(*copied), removed.error().message)});
    }
    return copied;
}

} // namespace fileops
