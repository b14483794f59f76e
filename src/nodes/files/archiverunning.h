#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

// How hard an archive's entries are compressed.
enum class CompressionLevel {
    fast,  // deflate, quickly
    best,  // deflate, as small as the format writer allows
    none,  // stored as they are
};

// An archive entry that extraction refuses to write: a link, a name that
// climbs out of the extraction folder, an absolute name. The message says
// which entry and why.
class UnsafeArchiveEntry : public std::exception {
public:
    explicit UnsafeArchiveEntry(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) { }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

// The room left on the file system that holds a folder.
struct FileSystemSpace {
    qint64 free = 0;      // bytes an ordinary writer may still use
    qint64 total = 0;     // the file system's size
    quint64 device = 0;   // which file system
};
// Reads the room of the file system a folder is on (or would be made on: its
// nearest existing ancestor); nothing when it cannot be read.
using FreeSpaceReader = std::function<std::optional<FileSystemSpace>(const QString& folder)>;
std::optional<FileSystemSpace> systemFreeSpace(const QString& folder);

// The free space an extraction always leaves on a file system it writes to:
// 1 GiB, or 5 % of a file system larger than 20 GiB, so the database and
// every other writer can go on while an archive is unpacked.
qint64 extractionFreeMargin(qint64 total);

// How much extraction may write: archives can claim any size and hold any
// number of entries, so bytes are counted as they are written.
struct ExtractionLimits {
    qint64 maxBytes = qint64(8) << 30;   // uncompressed bytes, of all extractions running at once
    qint64 maxEntries = 100'000;         // entries of every kind, in one extraction
    qint64 recheckBytes = qint64(1) << 20;  // the free space is read again after this many bytes
    FreeSpaceReader freeSpace = systemFreeSpace;
};

// The zip archive work of the zip and unzip nodes. Paths are absolute and
// already checked. Every operation blocks its (worker) thread until done and
// may run on several threads at once.
//
// Failures: a damaged or unreadable archive, or an archive that cannot be
// written, throws ExecutionError::scriptFailed with the archive library's
// message; a refused entry throws UnsafeArchiveEntry; a failure to write an
// extracted file throws FileSystemError.
class ArchiveRunning {
public:
    virtual ~ArchiveRunning() = default;

    // Writes a new PKZip archive at `destination` holding `source`: entries
    // start with the source's own name, hidden files included.
    virtual void zip(const QString& source, const QString& destination, CompressionLevel level) const = 0;

    // Extracts the archive below the existing folder `destination`. Links,
    // absolute names and names that climb out are refused before anything is
    // written for them, and the writer itself refuses to write through a link
    // or outside the folder. Writing stops with UnsafeArchiveEntry naming the
    // limit (what was written stays for the caller to discard) when the bytes
    // of all extractions running at once would pass the byte limit, when it
    // would leave less than extractionFreeMargin() free where it writes or
    // on the file system of `placedAt` (the folder the files move to next;
    // may be empty), or when the archive has more entries than the limit.
    // Returns the names of entries that could not be written because their
    // name is longer than the system allows.
    virtual QStringList unzip(const QString& archive, const QString& destination, const QString& placedAt) const = 0;

    // Adds `source` to the archive (entries of the same name replaced), or
    // makes the archive when there is none. The archive is rewritten beside
    // the old one and renamed over it, so a failure leaves the old one whole.
    virtual void appendToZip(const QString& source, const QString& archive, CompressionLevel level) const = 0;
};
