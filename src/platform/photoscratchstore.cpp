#include "platform/photoscratchstore.h"

#include "platform/appdatadirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

namespace PhotoScratchStore {

QString scratchRoot()
{
    const QString base = isRunningTests()
                             ? testDataDirectory()
                             : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir::cleanPath(base + QStringLiteral("/Ferrowisps/PhotoScratch"));
}

namespace {

// The extension of the image format the data starts with; "jpg" when the
// format is not recognised.
QString extensionFor(const QByteArray& data)
{
    struct Signature {
        qsizetype offset;
        std::string_view magic;
        const char* extension;
    };
    using namespace std::string_view_literals;
    static const Signature signatures[] = {
        {0, "\x89PNG\r\n\x1a\n"sv, "png"}, {0, "GIF87a"sv, "gif"},      {0, "GIF89a"sv, "gif"},
        {0, "II*\0"sv, "tiff"},              {0, "MM\0*"sv, "tiff"},       {8, "WEBP"sv, "webp"},
        {4, "ftypheic"sv, "heic"},           {4, "ftypheix"sv, "heic"},    {4, "ftypmif1"sv, "heic"},
        {4, "ftypavif"sv, "avif"},           {0, "BM"sv, "bmp"},
    };
    const QByteArrayView bytes(data);
    for (const Signature& s : signatures) {
        const QByteArrayView magic(s.magic.data(), qsizetype(s.magic.size()));
        if (bytes.size() >= s.offset + magic.size() && bytes.sliced(s.offset, magic.size()) == magic)
            return QString::fromLatin1(s.extension);
    }
    return QStringLiteral("jpg");
}

// A folder name the store made: an upper-case UUID.
bool isCopyFolderName(const QString& name)
{
    const QUuid id = QUuid::fromString(name);
    return !id.isNull() && id.toString(QUuid::WithoutBraces).toUpper() == name;
}

// The root exists as a real folder owned by this user with no access for
// others (one of ours left open is closed first); nothing is written into or
// deleted from anything else, a link included.
bool rootIsPrivate()
{
    const QString root = scratchRoot();
    if (!securePrivateFolder(root).isEmpty())
        return false;
    struct stat info {};
    if (::lstat(QFile::encodeName(root).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

std::optional<QString> writeScratchCopy(const QByteArray& data, const QString& localIdentifier)
{
    if (!rootIsPrivate())
        return std::nullopt;
    const QString folder = scratchRoot() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!makePrivateFolder(folder).isEmpty())
        return std::nullopt;
    QString name = localIdentifier;
    name.replace(u'/', u'_');
    const QString path = folder + u'/' + name + u'.' + extensionFor(data);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(data) != data.size())
        return std::nullopt;
    return path;
}

bool isScratchFile(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString root = scratchRoot() + u'/';
    return QDir::cleanPath(QDir(QDir::rootPath()).absoluteFilePath(path)).startsWith(root);
}

void removeScratchFile(const QString& path)
{
    if (!isScratchFile(path))
        return;
    // Only what the store made goes: a copy's folder right under the root,
    // with the copy in it.
    const QString root = scratchRoot();
    const QFileInfo file(QDir::cleanPath(path));
    const QFileInfo parent(file.path());
    if (parent.path() == root && isCopyFolderName(parent.fileName()) && parent.isDir() && !parent.isSymLink())
        QDir(parent.filePath()).removeRecursively();
}

void purgeScratchFiles(double maxAgeSeconds, const QDateTime& now)
{
    QDir root(scratchRoot());
    if (!root.exists())
        return;
    const auto entries
        = root.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QDateTime modified = entry.lastModified();
        if (!modified.isValid())
            continue;
        if (!entry.isDir() || entry.isSymLink() || !isCopyFolderName(entry.fileName()))
            continue;
        if (modified.msecsTo(now) / 1000.0 > maxAgeSeconds)
            QDir(entry.filePath()).removeRecursively();
    }
}

}  // namespace PhotoScratchStore
