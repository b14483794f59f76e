#include "nodes/files/fileoperations.h"

#include "platform/filenames.h"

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
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

FileSystemError::FileSystemError(FileError error) : m_error(std::move(error)), m_what(m_error.message.toUtf8()) { }

namespace fileops {

namespace {

namespace fs = std::filesystem;

QByteArray encoded(const QString& path)
{
    return encodeFileName(path);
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

// An item named inside a held folder.
struct Place {
    Folder folder;
    QByteArray name;
};

// The folder of `path` held open (see openFolder) and the item's own name.
Result<Place> placeOf(const QString& path, bool createFolders = false)
{
    auto folder = openFolder(parentOf(path), createFolders);
    if (!folder)
        return std::unexpected(folder.error());
    return Place{std::move(*folder), encoded(lastComponent(path))};
}

std::optional<struct stat> lstatAt(const Place& place)
{
    struct stat info {};
    if (::fstatat(place.folder.fd(), place.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return info;
}

// rename(2) between held folders that refuses to replace: EEXIST when the
// name is taken. File systems without the flag get a check-then-rename, the
// best they allow.
int renameNoReplace(const Place& from, const Place& to)
{
    if (::renameat2(from.folder.fd(), from.name.constData(), to.folder.fd(), to.name.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int code = errno;
    if (code != EINVAL && code != ENOSYS)
        return code;
    if (lstatAt(to))
        return EEXIST;
    if (::renameat(from.folder.fd(), from.name.constData(), to.folder.fd(), to.name.constData()) == 0)
        return 0;
    return errno;
}

// Removes a helper item the operation made in a held folder.
void removeHelper(const Place& place)
{
    std::error_code ignored;
    fs::remove_all(fs::path(place.folder.pathOf(decodeFileName(place.name)).toStdString()), ignored);
}

// The same folder held a second time, for a helper name beside the item.
Place besideIn(const Place& place, const QString& helperPath)
{
    return Place{Folder(::fcntl(place.folder.fd(), F_DUPFD_CLOEXEC, 0)), encoded(lastComponent(helperPath))};
}

// rename(2) by path that refuses to replace, for the trash, which keeps to
// the user's own folders.
int renameNoReplacePaths(const QString& from, const QString& to)
{
    if (::renameat2(AT_FDCWD, encoded(from).constData(), AT_FDCWD, encoded(to).constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int code = errno;
    if (code != EINVAL && code != ENOSYS)
        return code;
    if (lstatOf(to))
        return EEXIST;
    return ::rename(encoded(from).constData(), encoded(to).constData()) == 0 ? 0 : errno;
}

QString moveText(const QString& from, const QString& to)
{
    return QStringLiteral("Could not move %1 to %2").arg(quoted(from), quoted(to));
}

// A folder, or a replacement across kinds, cannot simply be renamed over the
// old item: the old one is moved aside, the new one put in its place, and
// only then the old one removed. If the new one cannot be placed, the old one
// goes back.
Result<QString> replaceByMovingAside(const Place& from, const Place& to, const QString& fromPath,
                                     const QString& target, const HelperPathObserver& observer)
{
    const QString asidePath = helperPathBeside(target, QStringLiteral("replaced"));
    if (observer)
        observer(asidePath);
    const Place aside = besideIn(to, asidePath);
    if (const int code = renameNoReplace(to, aside))
        return std::unexpected(failure(code, moveText(fromPath, target)));
    if (const int code = renameNoReplace(from, to)) {
        renameNoReplace(aside, to);
        return std::unexpected(failure(code, moveText(fromPath, target)));
    }
    // The new item is in place; an old item that cannot be removed entirely
    // stays under its private name rather than failing a finished move.
    removeHelper(aside);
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
            return decodeFileName(buffer) + rest;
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

// One step of the walk: the child folder `name` of `parent`, never a link.
// `made` says whether this call created it.
int openChildFolder(int parent, const QByteArray& name, bool create, bool& made)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::openat(parent, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT || !create)
            return fd;
        if (::mkdirat(parent, name.constData(), 0777) == 0)
            made = true;
        else if (errno != EEXIST)
            return -1;
    }
    return -1;
}

} // namespace

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Folder::~Folder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray Folder::pathOf(const QString& name) const
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(m_fd) + '/' + encoded(name);
}

Result<Folder> openFolder(const QString& path, bool create, QStringList* made)
{
    const auto failed = [&](int code) {
        return std::unexpected(failure(code, QStringLiteral("Could not open the folder %1").arg(quoted(path))));
    };
    if (!path.startsWith(QLatin1Char('/')))
        return failed(EINVAL);
    const QByteArray whole = encoded(path);
#ifdef SYS_openat2
    open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    const int direct = int(::syscall(SYS_openat2, AT_FDCWD, whole.constData(), &how, sizeof how));
    if (direct >= 0)
        return Folder(direct);
    // Without openat2 (older kernels, some sandboxes) the walk below does the
    // same; a missing folder to be made is also the walk's.
    if (errno != ENOSYS && errno != EPERM && !(errno == ENOENT && create))
        return failed(errno);
#endif
    Folder at(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (at.fd() < 0)
        return failed(errno);
    QByteArray walked;
    for (const QByteArray& name : whole.split('/')) {
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..")
            return failed(EINVAL);
        walked += '/' + name;
        bool madeHere = false;
        Folder next(openChildFolder(at.fd(), name, create, madeHere));
        if (madeHere && made)
            made->append(QFile::decodeName(walked));
        if (next.fd() < 0)
            return failed(errno);
        at = std::move(next);
    }
    return at;
}

Result<int> openForAppend(const QString& path)
{
    const auto failed = [&](int code) {
        return std::unexpected(failure(code, QStringLiteral("Could not append to %1").arg(quoted(path))));
    };
    auto place = placeOf(path);
    if (!place)
        return failed(place.error().code);
    // Refused before opening: opening a FIFO for writing waits for a reader.
    if (const auto existing = lstatAt(*place); existing && !S_ISREG(existing->st_mode))
        return std::unexpected(FileError{EINVAL, QStringLiteral("Could not append to %1: not a regular file").arg(quoted(path))});
    // O_NONBLOCK: something swapped in after the look still cannot block the open.
    const int fd = ::openat(place->folder.fd(), place->name.constData(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return failed(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(FileError{EINVAL, QStringLiteral("Could not append to %1: not a regular file").arg(quoted(path))});
    }
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    return fd;
}

Result<int> createExclusive(const QString& path, mode_t mode)
{
    auto place = placeOf(path);
    if (!place)
        return std::unexpected(place.error());
    const int fd = ::openat(place->folder.fd(), place->name.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return std::unexpected(failure(errno, QStringLiteral("Could not create %1").arg(quoted(path))));
    return fd;
}

Result<int> openRegularForReading(const QString& path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(failure(errno, QStringLiteral("Could not read %1").arg(quoted(path))));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::unexpected(FileError{EINVAL, QStringLiteral("Could not read %1: not a regular file").arg(quoted(path))});
    }
    ::fcntl(fd, F_SETFL, O_RDONLY);
    return fd;
}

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

Result<QStringList> makeFolders(const QString& path)
{
    QStringList made;
    if (auto folder = openFolder(path, true, &made); !folder)
        return std::unexpected(failure(folder.error().code, QStringLiteral("Could not create the folder %1").arg(quoted(path))));
    return made;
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

namespace {

// placeItem for an item in a held folder; `from` names it in messages.
Result<QString> placeFrom(const Place& held, const QString& from, const QString& target, Collision collision,
                          const HelperPathObserver& observer)
{
    const Place* source = &held;
    auto destination = placeOf(target);
    if (!destination)
        return std::unexpected(failure(destination.error().code, moveText(from, target)));

    if (collision == Collision::Number) {
        QString candidate = target;
        for (quint64 n = 1;; ++n) {
            const Place to = besideIn(*destination, candidate);
            const int code = renameNoReplace(*source, to);
            if (code == 0)
                return candidate;
            if (code != EEXIST)
                return std::unexpected(failure(code, moveText(from, candidate)));
            // Another writer took the name between our look and our rename:
            // the next numbered name is ours to try.
            NameParts numbered = splitName(lastComponent(target));
            numbered.base += QLatin1Char('-') + QString::number(n);
            candidate = parentOf(target) == QLatin1String("/") ? QLatin1Char('/') + numbered.joined()
                                                               : parentOf(target) + QLatin1Char('/') + numbered.joined();
        }
    }

    // Replace. A few rounds in case another writer creates or removes the
    // target while we decide how to replace it.
    for (int round = 0; round < 8; ++round) {
        const auto existing = lstatAt(*destination);
        if (!existing) {
            const int code = renameNoReplace(*source, *destination);
            if (code == 0)
                return target;
            if (code == EEXIST)
                continue;
            return std::unexpected(failure(code, moveText(from, target)));
        }
        const auto moving = lstatAt(*source);
        if (!moving)
            return std::unexpected(failure(ENOENT, moveText(from, target)));
        // Two names of one object (a hard link, or a letter-case variant on a
        // volume that ignores case): replacing would remove the item itself,
        // so the name counts as taken.
        if (existing->st_dev == moving->st_dev && existing->st_ino == moving->st_ino)
            return placeFrom(held, from, target, Collision::Number, observer);
        if (!S_ISDIR(existing->st_mode) && !S_ISDIR(moving->st_mode)) {
            if (::renameat(source->folder.fd(), source->name.constData(), destination->folder.fd(),
                           destination->name.constData()) == 0)
                return target;
            return std::unexpected(failure(errno, moveText(from, target)));
        }
        return replaceByMovingAside(*source, *destination, from, target, observer);
    }
    return std::unexpected(failure(EEXIST, moveText(from, target)));
}

} // namespace

Result<QString> placeItem(const QString& from, const QString& target, Collision collision,
                          const HelperPathObserver& observer)
{
    // Both folders are held for the whole operation: every rename acts on the
    // folders that were checked.
    auto source = placeOf(from);
    if (!source)
        return std::unexpected(failure(source.error().code, moveText(from, target)));
    return placeFrom(*source, from, target, collision, observer);
}

Result<QString> copyItem(const QString& source, const QString& target, Collision collision,
                         const HelperPathObserver& observer)
{
    if (liesInsideFolder(target, source)) {
        return std::unexpected(FileError{EINVAL, QStringLiteral("Could not copy %1 to %2: a folder cannot be copied into itself")
                                                     .arg(quoted(source), quoted(target))});
    }
    auto folder = openFolder(parentOf(target));
    if (!folder)
        return std::unexpected(failure(folder.error().code, QStringLiteral("Could not copy %1 to %2").arg(quoted(source), quoted(target))));
    const QString draft = helperPathBeside(target, QStringLiteral("copy"));
    if (observer)
        observer(draft);
    // The copy is written into the held folder, whatever its name leads to by now.
    const Place draftPlace{std::move(*folder), encoded(lastComponent(draft))};
    const QString heldDraft = decodeFileName(draftPlace.folder.pathOf(lastComponent(draft)));
    if (auto copied = copyTree(source, heldDraft); !copied) {
        removeHelper(draftPlace);
        return std::unexpected(FileError{copied.error().code, copied.error().message.replace(heldDraft, draft)});
    }
    auto placed = placeFrom(draftPlace, draft, target, collision, observer);
    if (!placed)
        removeHelper(draftPlace);
    return placed;
}

Result<> replaceFileContent(const QString& path, const QByteArray& bytes, const HelperPathObserver& observer)
{
    const auto failed = [&](int code) {
        return std::unexpected(FileError{code, QStringLiteral("Could not write %1: %2").arg(quoted(path), systemText(code))});
    };
    auto target = placeOf(path);
    if (!target)
        return failed(target.error().code);
    // The draft is made exclusively in the held folder, with the mode a new
    // file would get (the umask applies); an existing file's permissions are
    // carried over below.
    QByteArray draft;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
        const QString draftPath = helperPathBeside(path, QStringLiteral("write"));
        if (observer)
            observer(draftPath);
        draft = encoded(lastComponent(draftPath));
        fd = ::openat(target->folder.fd(), draft.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return failed(errno);
    }
    if (fd < 0)
        return failed(EEXIST);
    const int folder = target->folder.fd();
    const auto abandon = [&](int code) {
        ::close(fd);
        ::unlinkat(folder, draft.constData(), 0);
        return failed(code);
    };
    if (const auto old = lstatAt(*target); old && S_ISREG(old->st_mode)) {
        if (::fchmod(fd, old->st_mode & 07777) != 0)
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
        ::unlinkat(folder, draft.constData(), 0);
        return failed(code);
    }
    if (::renameat(folder, draft.constData(), folder, target->name.constData()) != 0) {
        const int code = errno;
        ::unlinkat(folder, draft.constData(), 0);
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
    // The trash lies in the user's own data folder, which may be reached
    // through a link of the user's; its folders are made following links.
    if (std::error_code error; !fs::create_directories(fsPath(parentOf(trashFolder)), error) && error)
        return std::unexpected(failure(error, QStringLiteral("Could not create the folder %1").arg(quoted(parentOf(trashFolder)))));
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
        int code = renameNoReplacePaths(path, target);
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
