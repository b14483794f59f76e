#include "store/runblobfiles.h"

#include "model/jsonwriter.h"
#include "model/uuidtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString runBlobFolder(const QString& blobRoot, const QUuid& runID)
{
    return QDir(blobRoot).filePath(uuidText(runID));
}

QString runBlobFileName(const QString& prefix, const QString& key)
{
    return prefix + u'-' + key + QStringLiteral(".blob");
}

namespace {

QString writtenName(QString name)
{
    return name.replace(u'/', u'_').replace(u':', u'_');
}

bool keepsItsName(const QString& key)
{
    return !key.contains(u'/') && !key.contains(u':');
}

} // namespace

QString RunBlobNames::available(const QString& name) const
{
    const QString written = writtenName(name);
    if (!m_taken.contains(written))
        return written;
    const QString suffix = QStringLiteral(".blob");
    const QString stem = written.endsWith(suffix) ? written.chopped(suffix.size()) : written;
    const QString end = written.endsWith(suffix) ? suffix : QString();
    for (int n = 2;; ++n) {
        const QString candidate = stem + u'-' + QString::number(n) + end;
        if (!m_taken.contains(candidate))
            return candidate;
    }
}

namespace {

// An upper bound of the size of a value's JSON form, given up once it passes
// `limit`. Every UTF-16 unit of a text takes at most 6 bytes ("\uXXXX") and
// every value at most 64 bytes besides its texts, so a value whose bound stays
// within the limit cannot spill and need not be encoded to find that out.
qint64 jsonSizeBound(const PayloadValue& value, qint64 limit)
{
    constexpr qint64 kPerValue = 64;
    switch (value.type()) {
    case PayloadValue::Type::String:
    case PayloadValue::Type::File:
    case PayloadValue::Type::BlobRef:
        return kPerValue + 6 * qint64(value.text().size());
    case PayloadValue::Type::Json: {
        qint64 total = kPerValue;
        const PayloadMap& map = value.jsonData();
        for (auto it = map.cbegin(); it != map.cend() && total <= limit; ++it)
            total += 6 * qint64(it.key().size()) + 8 + jsonSizeBound(it.value(), limit - total);
        return total;
    }
    case PayloadValue::Type::Array: {
        qint64 total = kPerValue;
        for (const PayloadValue& element : value.arrayData()) {
            total += 1 + jsonSizeBound(element, limit - total);
            if (total > limit)
                break;
        }
        return total;
    }
    case PayloadValue::Type::Number:
    case PayloadValue::Type::Boolean:
    case PayloadValue::Type::Null:
        return kPerValue;
    }
    return limit + 1;
}

} // namespace

PayloadValue spillValue(const PayloadValue& value, std::int64_t limit, const QString& folder, const QString& fileName,
                        RunBlobNames& names)
{
    if (value.type() == PayloadValue::Type::BlobRef || jsonSizeBound(value, limit) <= limit)
        return value;
    const QString name = names.available(fileName);
    const auto spilled = PayloadValue::spilled(value, limit, folder, name);
    if (!spilled || spilled->type() != PayloadValue::Type::BlobRef)
        return value;
    names.claim(name);
    return *spilled;
}

std::optional<Payload> spillLargeValues(const std::optional<Payload>& payload, const QString& folder,
                                        const QString& prefix, RunBlobNames& names)
{
    if (!payload || payload->isEmpty())
        return payload;
    std::optional<Payload> result = payload;
    for (const bool firstPass : {true, false}) {
        for (auto it = payload->data.cbegin(); it != payload->data.cend(); ++it) {
            if (keepsItsName(it.key()) != firstPass)
                continue;
            const PayloadValue spilled = spillValue(it.value(), kRunBlobSpillLimit, folder,
                                                    runBlobFileName(prefix, it.key()), names);
            if (spilled.type() == PayloadValue::Type::BlobRef && it.value().type() != PayloadValue::Type::BlobRef)
                result->data.insert(it.key(), spilled);
        }
    }
    return result;
}

namespace {

// Blob files hold exactly the bytes their reference counts; a file that has
// grown beyond that (by more than this margin) is not the one that was saved.
constexpr qint64 kBlobReadMargin = 4096;

bool isRealFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The value in the blob file at `path`: a regular file (not a link) of at most
// `byteCount` bytes plus the margin, holding one value's JSON form.
std::optional<PayloadValue> readBlob(const QString& path, std::int64_t byteCount)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    const qint64 limit = qMax<std::int64_t>(byteCount, 0) + kBlobReadMargin;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit)
        return std::nullopt;
    // Read no more than allowed even if the file grows meanwhile.
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        return std::nullopt;
    const auto json = parseJson(bytes);
    if (!json)
        return std::nullopt;
    auto value = PayloadValue::fromJson(*json);
    if (!value)
        return std::nullopt;
    return *value;
}

} // namespace

std::optional<Payload> resolveBlobRefs(const std::optional<Payload>& payload, const QString& runFolder)
{
    if (!payload)
        return payload;
    QString canonicalFolder;   // worked out once, on the first reference
    Payload result = *payload;
    for (auto it = result.data.begin(); it != result.data.end(); ++it) {
        if (it.value().type() != PayloadValue::Type::BlobRef)
            continue;
        if (canonicalFolder.isNull()) {
            // A link in the run folder's place could lead anywhere: nothing
            // of this run is read through it.
            if (!isRealFolder(runFolder))
                return result;
            canonicalFolder = QFileInfo(runFolder).canonicalFilePath();
            if (canonicalFolder.isEmpty())
                return result;
        }
        // Only files directly in this run's folder: a reference that points
        // elsewhere (an imported or edited record) stays a reference.
        const PayloadValue::BlobRefData& ref = it.value().blobRefData();
        const QFileInfo file(ref.path);
        if (QFileInfo(file.absolutePath()).canonicalFilePath() != canonicalFolder)
            continue;
        if (auto value = readBlob(file.absoluteFilePath(), ref.byteCount))
            it.value() = *value;
    }
    return result;
}

std::optional<std::chrono::system_clock::time_point> runBlobFolderModified(const QString& blobRoot,
                                                                           const QUuid& runID)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(runBlobFolder(blobRoot, runID)).constData(), &info) != 0)
        return std::nullopt;
    const auto sinceEpoch = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(sinceEpoch));
}

void removeRunBlobFolder(const QString& blobRoot, const QUuid& runID)
{
    const QString path = runBlobFolder(blobRoot, runID);
    const QFileInfo info(path);
    // A link in the place of a run folder is removed itself; following it
    // would empty whatever folder it points at.
    if (info.isSymLink())
        QFile::remove(path);
    else if (info.isDir())
        QDir(path).removeRecursively();
}
