#include "nodes/files/libarchiverunner.h"

#include "engine/executionerror.h"
#include "nodes/files/fileexecutorsupport.h"
#include "nodes/files/fileoperations.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

using ReadArchive = std::unique_ptr<archive, decltype(&archive_read_free)>;
using WriteArchive = std::unique_ptr<archive, decltype(&archive_write_free)>;
using Entry = std::unique_ptr<archive_entry, decltype(&archive_entry_free)>;

constexpr size_t kBufferSize = 1 << 20;

QString archiveMessage(archive* handle, const QString& fallback)
{
    const char* text = archive_error_string(handle);
    return text && *text ? QString::fromUtf8(text) : fallback;
}

[[noreturn]] void archiveFailed(archive* handle, const QString& fallback)
{
    throw ExecutionError::scriptFailed(1, archiveMessage(handle, fallback));
}

[[noreturn]] void fileFailed(const QString& message)
{
    throw FileSystemError(FileError{0, message});
}

// A descriptor closed with its owner.
class OpenFile {
public:
    explicit OpenFile(int fd = -1) : m_fd(fd) { }
    OpenFile(OpenFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) { }
    OpenFile& operator=(OpenFile&&) = delete;
    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// A zip writer over a file created fresh in its checked folder: never through
// a link, never over an existing name. The writer is declared after the file,
// so it is freed before the file closes.
struct ZipOutput {
    OpenFile file;
    WriteArchive writer{nullptr, archive_write_free};
};

// A reader over a regular file opened without waiting (a FIFO is refused).
struct ZipInput {
    OpenFile file;
    ReadArchive reader{nullptr, archive_read_free};
};

ZipOutput openZipWriter(const QString& path, CompressionLevel level)
{
    ZipOutput output{OpenFile(fileops::orThrow(fileops::createExclusive(path))), WriteArchive(archive_write_new(), archive_write_free)};
    archive* writer = output.writer.get();
    archive_write_set_format_zip(writer);
    if (level == CompressionLevel::none)
        archive_write_zip_set_compression_store(writer);
    else
        archive_write_zip_set_compression_deflate(writer);
    // A zip file is not a tape: no padding after the central directory.
    archive_write_set_bytes_in_last_block(writer, 1);
    if (archive_write_open_fd(writer, output.file.fd()) != ARCHIVE_OK)
        archiveFailed(writer, QStringLiteral("Could not create the archive ") + path);
    return output;
}

void closeWriter(WriteArchive& writer, const QString& path)
{
    // Closing writes the central directory: an archive is only whole once it succeeded.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        archiveFailed(writer.get(), QStringLiteral("Could not finish the archive ") + path);
}

void writeFileData(archive* writer, const QString& path)
{
    // Only a regular file's bytes: something swapped in for it since the look
    // (a FIFO) must not hold the node.
    const int fd = fileops::orThrow(fileops::openRegularForReading(path));
    std::vector<char> buffer(kBufferSize);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            fileFailed(QStringLiteral("Could not read \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(code))));
        }
        if (archive_write_data(writer, buffer.data(), size_t(n)) < 0) {
            ::close(fd);
            archiveFailed(writer, QStringLiteral("Could not write to the archive"));
        }
    }
    ::close(fd);
}

QStringList childNames(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                               QDir::Name);
    return names;
}

// Adds the item at `path` under the entry name `name`, a folder with all it
// holds. Links are stored as links; sockets and pipes have no place in a zip.
void addItem(archive* writer, const QString& path, const QString& name)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        fileFailed(QStringLiteral("Could not read \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const bool folder = S_ISDIR(info.st_mode);
    if (!folder && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode))
        return;
    Entry entry(archive_entry_new(), archive_entry_free);
    archive_entry_copy_stat(entry.get(), &info);
    archive_entry_set_pathname_utf8(entry.get(), (folder ? name + QLatin1Char('/') : name).toUtf8().constData());
    if (S_ISLNK(info.st_mode)) {
        QByteArray raw(4096, Qt::Uninitialized);
        const ssize_t length = ::readlink(QFile::encodeName(path).constData(), raw.data(), size_t(raw.size()));
        raw.truncate(length < 0 ? 0 : length);
        archive_entry_set_symlink(entry.get(), raw.constData());
        archive_entry_set_size(entry.get(), 0);
    }
    if (folder)
        archive_entry_set_size(entry.get(), 0);
    if (archive_write_header(writer, entry.get()) < ARCHIVE_WARN)
        archiveFailed(writer, QStringLiteral("Could not add ") + name);
    if (S_ISREG(info.st_mode))
        writeFileData(writer, path);
    if (folder) {
        for (const QString& child : childNames(path))
            addItem(writer, path + QLatin1Char('/') + child, name + QLatin1Char('/') + child);
    }
}

// The entry names addItem gives the tree at `path` (folders without their "/").
void collectNames(const QString& path, const QString& name, QSet<QString>& names)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return;
    names.insert(name);
    if (S_ISDIR(info.st_mode)) {
        for (const QString& child : childNames(path))
            collectNames(path + QLatin1Char('/') + child, name + QLatin1Char('/') + child, names);
    }
}

QString entryName(archive_entry* entry)
{
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char* raw = archive_entry_pathname(entry))
        return QFile::decodeName(raw);
    return {};
}

ZipInput openZipReader(const QString& path)
{
    // A FIFO or a device at the archive's path is refused before a read could
    // wait on it for ever.
    ZipInput input{OpenFile(fileops::orThrow(fileops::openRegularForReading(path))),
                   ReadArchive(archive_read_new(), archive_read_free)};
    archive_read_support_format_zip(input.reader.get());
    if (archive_read_open_fd(input.reader.get(), input.file.fd(), 1 << 16) != ARCHIVE_OK)
        archiveFailed(input.reader.get(), QStringLiteral("Not a zip archive: ") + path);
    return input;
}

} // namespace

// What the extractions running at once have written so far, together.
struct ExtractionBudget {
    std::mutex mutex;
    qint64 inFlight = 0;
};

namespace {

// One extraction's share of the runner's budget, given back when it ends,
// and its watch on the free space where it writes and where its files go.
// The free space is read again every `recheckBytes`, so other writers (and
// other extractions) filling the disk meanwhile are seen; between readings
// the extraction counts its own bytes off the last one.
class ExtractionClaim {
public:
    ExtractionClaim(ExtractionBudget& budget, const ExtractionLimits& limits, const QString& scratch,
                    const QString& placedAt)
        : m_budget(budget), m_limits(limits)
    {
        m_places.push_back(Place{scratch, std::nullopt});
        if (!placedAt.isEmpty())
            m_places.push_back(Place{placedAt, std::nullopt});
    }
    ExtractionClaim(const ExtractionClaim&) = delete;
    ExtractionClaim& operator=(const ExtractionClaim&) = delete;
    ~ExtractionClaim()
    {
        std::lock_guard lock(m_budget.mutex);
        m_budget.inFlight -= m_claimed;
    }

    // Before `size` more bytes are written; throws UnsafeArchiveEntry when
    // they do not fit.
    void charge(qint64 size)
    {
        qint64 allInFlight = 0;
        {
            std::lock_guard lock(m_budget.mutex);
            if (m_budget.inFlight + size > m_limits.maxBytes) {
                const bool alone = m_budget.inFlight == m_claimed;
                throw UnsafeArchiveEntry(
                    QStringLiteral("Refused: the archive expands to more than the limit of %1 bytes %2")
                        .arg(m_limits.maxBytes)
                        .arg(alone ? QStringLiteral("for one extraction")
                                   : QStringLiteral("for the extractions running at once")));
            }
            m_budget.inFlight += size;
            m_claimed += size;
            allInFlight = m_budget.inFlight;
        }
        m_sinceReading += size;
        if (!m_read || m_sinceReading >= m_limits.recheckBytes) {
            // Read outside the budget's lock: a reading can take a while.
            for (Place& place : m_places)
                place.space = m_limits.freeSpace ? m_limits.freeSpace(place.folder) : std::nullopt;
            m_read = true;
            m_sinceReading = size;
        }
        const std::optional<FileSystemSpace>& scratch = m_places.front().space;
        for (const Place& place : m_places) {
            if (!place.space)
                continue;
            // Where the bytes are written they show in the reading, less
            // what was written since; on another file system the files still
            // have to arrive, every byte in flight of them.
            const bool written = &place == &m_places.front() || (scratch && scratch->device == place.space->device);
            const qint64 left = written ? place.space->free - m_sinceReading : place.space->free - allInFlight;
            const qint64 margin = extractionFreeMargin(place.space->total);
            if (left < margin) {
                throw UnsafeArchiveEntry(
                    QStringLiteral("Refused: extracting the archive would leave less than %1 bytes free on the disk of %2")
                        .arg(margin)
                        .arg(place.folder));
            }
        }
    }

private:
    struct Place {
        QString folder;
        std::optional<FileSystemSpace> space;
    };
    ExtractionBudget& m_budget;
    const ExtractionLimits& m_limits;
    std::vector<Place> m_places;
    qint64 m_claimed = 0;
    qint64 m_sinceReading = 0;
    bool m_read = false;
};

} // namespace

std::optional<FileSystemSpace> systemFreeSpace(const QString& folder)
{
    QString at = QDir::cleanPath(folder);
    for (;;) {
        const QByteArray native = QFile::encodeName(at);
        struct statvfs space {};
        struct stat info {};
        if (::statvfs(native.constData(), &space) == 0 && ::stat(native.constData(), &info) == 0)
            return FileSystemSpace{qint64(space.f_bavail) * qint64(space.f_frsize),
                                   qint64(space.f_blocks) * qint64(space.f_frsize), quint64(info.st_dev)};
        if (at == QLatin1String("/") || at.isEmpty() || at == QLatin1String("."))
            return std::nullopt;
        at = filenode::parentPath(at);
    }
}

qint64 extractionFreeMargin(qint64 total)
{
    return std::max(qint64(1) << 30, total / 20);
}

LibArchiveRunner::LibArchiveRunner(ExtractionLimits limits)
    : m_limits(std::move(limits)), m_budget(std::make_shared<ExtractionBudget>())
{
}

LibArchiveRunner::~LibArchiveRunner() = default;

void LibArchiveRunner::zip(const QString& source, const QString& destination, CompressionLevel level) const
{
    ZipOutput output = openZipWriter(destination, level);
    WriteArchive& writer = output.writer;
    addItem(writer.get(), source, filenode::lastPathComponent(source));
    closeWriter(writer, destination);
}

QStringList LibArchiveRunner::unzip(const QString& archivePath, const QString& destination, const QString& placedAt) const
{
    const QString root = SafePathResolver::resolveSymbolicLinks(QDir::cleanPath(destination));
    // Bytes are counted as they are written (an entry's declared size can
    // lie): the first block past the budget or the free space ends the
    // extraction.
    ExtractionClaim claim(*m_budget, m_limits, root, placedAt);
    qint64 entries = 0;
    QStringList tooLong;

    ZipInput input = openZipReader(archivePath);
    ReadArchive& reader = input.reader;
    WriteArchive writer(archive_write_disk_new(), archive_write_free);
    // The writer refuses ".." and writing through a link itself. Absolute
    // entry names are refused below, before the name is placed under the
    // folder (the writer's own absolute-path refusal would take the folder's
    // absolute path for one).
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                     | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            archiveFailed(reader.get(), QStringLiteral("Damaged zip archive: ") + archivePath);
        if (++entries > m_limits.maxEntries) {
            throw UnsafeArchiveEntry(QStringLiteral("Refused: the archive has more than %1 entries, the limit for one extraction")
                                         .arg(m_limits.maxEntries));
        }
        const QString name = entryName(entry);
        if (name.isEmpty())
            continue;
        const QString placed = root + QLatin1Char('/') + name;
        if (name.startsWith(QLatin1Char('/')) || name.split(QLatin1Char('/')).contains(QLatin1String(".."))
            || name.contains(QChar(0)))
            throw UnsafeArchiveEntry(QStringLiteral("Refused: archive entry escapes the extraction directory (zip-slip): ") + name);
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK)
            throw UnsafeArchiveEntry(QStringLiteral("Refused: archive contains a symbolic-link entry (zip-slip risk): ") + placed);
        if (archive_entry_hardlink(entry))
            throw UnsafeArchiveEntry(QStringLiteral("Refused: archive contains a hard-link entry (zip-slip risk): ") + placed);
        if (type != AE_IFREG && type != AE_IFDIR) {
            archive_read_data_skip(reader.get());
            continue;
        }
        // A name the system cannot hold is reported, not written somewhere
        // the listing below would no longer reach.
        const QStringList parts = name.split(QLatin1Char('/'));
        const bool nameTooLong = std::any_of(parts.cbegin(), parts.cend(),
                                             [](const QString& part) { return QFile::encodeName(part).size() > NAME_MAX; })
                                 || QFile::encodeName(placed).size() >= PATH_MAX;
        if (nameTooLong) {
            if (type == AE_IFREG)
                tooLong.append(name);
            archive_read_data_skip(reader.get());
            continue;
        }
        archive_entry_set_pathname_utf8(entry, placed.toUtf8().constData());
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            fileFailed(QStringLiteral("Could not extract \"%1\": %2").arg(name, archiveMessage(writer.get(), QString())));
        if (type == AE_IFREG) {
            for (;;) {
                const void* block = nullptr;
                size_t size = 0;
                la_int64_t offset = 0;
                const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read < ARCHIVE_WARN)
                    archiveFailed(reader.get(), QStringLiteral("Damaged zip archive: ") + archivePath);
                claim.charge(qint64(size));
                if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                    fileFailed(QStringLiteral("Could not extract \"%1\": %2").arg(name, archiveMessage(writer.get(), QString())));
            }
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            fileFailed(QStringLiteral("Could not extract \"%1\": %2").arg(name, archiveMessage(writer.get(), QString())));
    }
    if (archive_write_close(writer.get()) < ARCHIVE_WARN)
        fileFailed(QStringLiteral("Could not finish extracting: ") + archiveMessage(writer.get(), QString()));
    return tooLong;
}

void LibArchiveRunner::appendToZip(const QString& source, const QString& archivePath, CompressionLevel level) const
{
    const QString draft = fileops::helperPathBeside(archivePath, QStringLiteral("zip"));
    try {
        ZipOutput output = openZipWriter(draft, level);
        WriteArchive& writer = output.writer;
        if (fileops::exists(archivePath)) {
            QSet<QString> replaced;
            collectNames(source, filenode::lastPathComponent(source), replaced);
            ZipInput input = openZipReader(archivePath);
            ReadArchive& reader = input.reader;
            std::vector<char> buffer(kBufferSize);
            for (;;) {
                archive_entry* entry = nullptr;
                const int status = archive_read_next_header(reader.get(), &entry);
                if (status == ARCHIVE_EOF)
                    break;
                if (status < ARCHIVE_WARN)
                    archiveFailed(reader.get(), QStringLiteral("Damaged zip archive: ") + archivePath);
                QString name = entryName(entry);
                while (name.endsWith(QLatin1Char('/')))
                    name.chop(1);
                if (replaced.contains(name))
                    continue;
                if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
                    archiveFailed(writer.get(), QStringLiteral("Could not copy ") + name);
                for (;;) {
                    const la_ssize_t n = archive_read_data(reader.get(), buffer.data(), buffer.size());
                    if (n == 0)
                        break;
                    if (n < 0)
                        archiveFailed(reader.get(), QStringLiteral("Damaged zip archive: ") + archivePath);
                    if (archive_write_data(writer.get(), buffer.data(), size_t(n)) < 0)
                        archiveFailed(writer.get(), QStringLiteral("Could not copy ") + name);
                }
            }
        }
        addItem(writer.get(), source, filenode::lastPathComponent(source));
        closeWriter(writer, draft);
        fileops::orThrow(fileops::placeItem(draft, archivePath, fileops::Collision::Replace));
    } catch (...) {
        (void)fileops::removeItem(draft);
        throw;
    }
}
