#pragma once

#include <QDateTime>
#include <QString>

#include <exception>
#include <utility>
#include <sys/types.h>
#include <expected>
#include <functional>
#include <optional>

// The file-system layer of the file executors: the operations they need, on
// Linux system calls, with one rule that runs through all of them: an item
// is never removed before what replaces it is in place, and a name is never
// taken from under another writer.
//
// Every operation acts on the item named, never on the target of a symbolic
// link: a link is moved, copied, replaced and removed as a link.
//
// Paths are absolute and already checked by SafePathResolver. Safe to call
// from any thread.

// A failed operation of the file system: what was tried and why it failed,
// in the system's words.
struct FileError {
    int code = 0;       // errno, 0 when the failure has no system error
    QString message;

    bool operator==(const FileError&) const = default;
};

// A file-system failure rethrown by an executor: the engine shows what().
class FileSystemError : public std::exception {
public:
    explicit FileSystemError(FileError error);
    const FileError& error() const { return m_error; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    FileError m_error;
    QByteArray m_what;
};

namespace fileops {

template <typename T = void> using Result = std::expected<T, FileError>;

// Throws FileSystemError for a failed result; gives the value otherwise.
template <typename T> T orThrow(Result<T> result)
{
    if (!result)
        throw FileSystemError(result.error());
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

// A folder held open by its descriptor. Whatever is created, opened or
// renamed relative to it lies in the folder that was opened, even when
// another process later swaps a link in under the folder's name: checking a
// path and then acting on it act on the same objects. Move-only.
class Folder {
public:
    Folder() = default;
    explicit Folder(int fd) : m_fd(fd) { }
    Folder(Folder&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    int fd() const { return m_fd; }
    // A path that reaches the held folder itself (through the process's own
    // descriptor table) followed by `name`, for library calls that take a path.
    QByteArray pathOf(const QString& name) const;

private:
    int m_fd = -1;
};

// Opens the folder at the absolute, link-free `path` without following any
// link on the way (openat2 with RESOLVE_NO_SYMLINKS, or a walk of openat with
// O_NOFOLLOW one component at a time where the kernel lacks it): a link
// anywhere in the path is refused with ELOOP (or ENOTDIR). With `create`,
// missing folders are made on the way, each listed in `made` when given.
Result<Folder> openFolder(const QString& path, bool create = false, QStringList* made = nullptr);

// Opens the file at `path` for appending, made when missing, in its folder
// opened as above. Never through a link, and only a regular file: a FIFO or a
// device is refused before anything could wait on it. The descriptor is the
// caller's to close.
Result<int> openForAppend(const QString& path);

// Creates a new file at `path` exclusively (never through a link, never over
// an existing name) in its folder opened as above. The caller closes it.
Result<int> createExclusive(const QString& path, mode_t mode = 0666);

// Opens the regular file at `path` for reading. Anything else (a FIFO, a
// device, a folder) is refused before a read could block. The caller closes it.
Result<int> openRegularForReading(const QString& path);

// Whether anything, a dangling link included, has this name.
bool exists(const QString& path);
// Whether the item itself is a symbolic link.
bool isLink(const QString& path);
// Whether the path leads to a folder (links followed).
bool isFolder(const QString& path);
// The item's own size in bytes (a link's own size, not its target's).
std::optional<qint64> itemSize(const QString& path);
// The size of what the path leads to (links followed).
std::optional<qint64> fileSize(const QString& path);

struct ItemDates {
    std::optional<QDateTime> created;   // absent where the file system keeps no birth time
    std::optional<QDateTime> modified;
};
ItemDates itemDates(const QString& path);

// Whether two paths name one and the same file-system object.
bool isSameObject(const QString& first, const QString& second);

// Creates the folder and its missing ancestors; an existing folder is fine.
// No link is followed on the way (see openFolder). Answers the folders this
// call created, outermost first (none when all were there).
Result<QStringList> makeFolders(const QString& path);

// Removes the item, a folder with everything below it. Links inside are
// removed, never followed.
Result<> removeItem(const QString& path);

// The name split the way file names are split into a base and an extension:
// the extension follows the last point, unless that point starts the name or
// ends it ("archive.tar.gz" → "archive.tar" + "gz"; ".env" and "notes." have
// none).
struct NameParts {
    QString base;
    QString extension; // without the point; empty when there is none
    QString joined() const;
};
NameParts splitName(const QString& name);

// The first free name "base-n.ext" (or "base-n") for n = 1, 2, … in the
// path's folder.
QString uniqueNumberedPath(const QString& path);

// What to do when the target name is taken.
enum class Collision {
    Replace,  // the new item takes the old one's place; the old one goes only once the new one is there
    Number,   // the item takes the first free numbered name, claimed atomically
};

// Called with the private names an operation uses beside its target (a copy
// under construction, an old folder moved aside) before it creates them.
using HelperPathObserver = std::function<void(const QString&)>;

// Moves `source` to `target` (also between file systems: copied beside the
// target, renamed into place, then the source removed). Returns the path the
// item now has. A failure leaves the target as it was.
Result<QString> moveItem(const QString& source, const QString& target, Collision collision,
                         const HelperPathObserver& observer = {});

// Copies `source` (a folder with its content) to `target`: the copy is
// written under a private name beside the target and renamed into place.
// Returns the path of the copy. A failure leaves the target as it was. A
// folder is never copied into itself (EINVAL).
Result<QString> copyItem(const QString& source, const QString& target, Collision collision,
                         const HelperPathObserver& observer = {});

// Puts an item that already lies on the target's file system at `target`,
// by rename only. Returns the path it now has.
Result<QString> placeItem(const QString& from, const QString& target, Collision collision,
                          const HelperPathObserver& observer = {});

// Replaces the content of the file at `path` (made when missing): the bytes
// are written to a hidden draft beside it, synced and renamed over it, so a
// reader sees the old content or the new, never a part. An existing file's
// permissions are kept. A failure leaves the file as it was.
Result<> replaceFileContent(const QString& path, const QByteArray& bytes, const HelperPathObserver& observer = {});

// Moves the symbolic link `path` itself (whether or not its target exists)
// into the freedesktop trash folder `trashFolder`, with its ".trashinfo"
// record, under its own name or the first free numbered one. A link on
// another file system is made again in the trash and the original removed.
// Returns where the link now lies.
Result<QString> trashLink(const QString& path, const QString& trashFolder, const QDateTime& deletedAt);

// A private name beside `target` for a helper item: hidden, unique.
QString helperPathBeside(const QString& target, const QString& purpose);

} // namespace fileops
