#include "platform/systemphotooriginalloader.h"

#include "platform/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

SystemPhotoOriginalLoader::SystemPhotoOriginalLoader(QString libraryRoot) : m_root(QDir::cleanPath(libraryRoot)) { }

QString SystemPhotoOriginalLoader::libraryFolder()
{
    return libraryFolder(Preferences::shared());
}

QString SystemPhotoOriginalLoader::libraryFolder(const Preferences& preferences)
{
    const QString configured = preferences.stringValue(QStringLiteral("photoLibraryPath")).trimmed();
    if (!configured.isEmpty())
        return QDir::cleanPath(configured);
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

std::optional<QString> SystemPhotoOriginalLoader::assetPath(const QString& localIdentifier) const
{
    // An identifier is a path inside the library; one that climbs out of it
    // names no asset.
    if (localIdentifier.isEmpty() || m_root.isEmpty() || QDir::isAbsolutePath(localIdentifier))
        return std::nullopt;
    const QString path = QDir::cleanPath(m_root + u'/' + localIdentifier);
    if (!path.startsWith(m_root + u'/'))
        return std::nullopt;
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return path;
}

std::expected<QByteArray, PhotoOriginalError> SystemPhotoOriginalLoader::loadOriginalImageData(
    const QString& localIdentifier) const
{
    const auto path = assetPath(localIdentifier);
    if (!path)
        return std::unexpected(PhotoOriginalError { PhotoOriginalError::Kind::notLocallyAvailable, {} });
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(PhotoOriginalError { PhotoOriginalError::Kind::inCloudDownloadFailed, {} });
    QByteArray data = file.readAll();
    if (data.isEmpty())
        return std::unexpected(PhotoOriginalError { PhotoOriginalError::Kind::notLocallyAvailable, {} });
    return data;
}

std::optional<QByteArray> SystemPhotoOriginalLoader::loadLocalOriginalImageDataIfAvailable(
    const QString& localIdentifier) const
{
    auto data = loadOriginalImageData(localIdentifier);
    if (!data)
        return std::nullopt;
    return std::move(*data);
}
