#include "store/runblobfiles.h"

#include "model/jsonwriter.h"
#include "model/uuidtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString runBlobFolder(const QString& blobRoot, const QUuid& runID)
{
    return QDir(blobRoot).filePath(uuidText(runID));
}

QString runBlobFileName(const QString& prefix, const QString& key)
{
    QString escaped;
    escaped.reserve(key.size());
    for (const QChar c : key) {
        switch (c.unicode()) {
        case u'%': escaped += QStringLiteral("%25"); break;
        case u'/': escaped += QStringLiteral("%2F"); break;
        case u':': escaped += QStringLiteral("%3A"); break;
        default: escaped += c;
        }
    }
    return prefix + u'-' + escaped + QStringLiteral(".blob");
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

std::optional<Payload> spillLargeValues(const std::optional<Payload>& payload, const QString& folder,
                                        const QString& prefix)
{
    if (!payload || payload->isEmpty())
        return payload;
    std::optional<Payload> result = payload;
    for (auto it = payload->data.cbegin(); it != payload->data.cend(); ++it) {
        if (it.value().type() == PayloadValue::Type::BlobRef
            || jsonSizeBound(it.value(), kRunBlobSpillLimit) <= kRunBlobSpillLimit)
            continue;
        auto spilled = PayloadValue::spilled(it.value(), kRunBlobSpillLimit, folder,
                                             runBlobFileName(prefix, it.key()));
        if (spilled && spilled->type() == PayloadValue::Type::BlobRef)
            result->data.insert(it.key(), *spilled);
    }
    return result;
}

namespace {

// The canonical path of `path` when it names a regular file inside the
// (canonical) folder `canonicalFolder`, symbolic links resolved.
bool liesInside(const QString& path, const QString& canonicalFolder)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const QString canonical = info.canonicalFilePath();
    return !canonical.isEmpty() && canonical.startsWith(canonicalFolder + u'/');
}

std::optional<PayloadValue> readBlob(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto json = parseJson(file.readAll());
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
            canonicalFolder = QFileInfo(runFolder).canonicalFilePath();
            if (canonicalFolder.isEmpty())
                return result;   // no folder: nothing of this run can be read
        }
        const QString path = it.value().blobRefData().path;
        if (!liesInside(path, canonicalFolder))
            continue;
        if (auto value = readBlob(path))
            it.value() = *value;
    }
    return result;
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
