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

std::optional<Payload> spillLargeValues(const std::optional<Payload>& payload, const QString& folder,
                                        const QString& prefix)
{
    if (!payload || payload->isEmpty())
        return payload;
    Payload result = *payload;
    for (auto it = result.data.begin(); it != result.data.end(); ++it) {
        auto spilled = PayloadValue::spilled(it.value(), kRunBlobSpillLimit, folder,
                                             runBlobFileName(prefix, it.key()));
        if (spilled)
            it.value() = *spilled;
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
