#pragma once

#include "platform/photooriginalloading.h"
#include "platform/photoscratchstore.h"

#include <QDateTime>
#include <QString>

class Preferences;

// The photo library on this system: a folder of image files (the user's
// Pictures folder unless the "photoLibraryPath" preference names another),
// where an asset's local identifier is its path relative to that folder. All
// originals are local, so both loads read the file.
class SystemPhotoOriginalLoader final : public PhotoOriginalLoading {
public:
    explicit SystemPhotoOriginalLoader(QString libraryRoot = libraryFolder());

    std::expected<QByteArray, PhotoOriginalError> loadOriginalImageData(const QString& localIdentifier) const override;
    std::optional<QByteArray> loadLocalOriginalImageDataIfAvailable(const QString& localIdentifier) const override;

    // The library folder the application uses.
    static QString libraryFolder();
    static QString libraryFolder(const Preferences& preferences);

    // The scratch store (see PhotoScratchStore).
    static std::optional<QString> writeScratchCopy(const QByteArray& data, const QString& localIdentifier)
    {
        return PhotoScratchStore::writeScratchCopy(data, localIdentifier);
    }
    static bool isScratchFile(const QString& path) { return PhotoScratchStore::isScratchFile(path); }
    static void removeScratchFile(const QString& path) { PhotoScratchStore::removeScratchFile(path); }
    static void purgeScratchFiles(double maxAgeSeconds, const QDateTime& now)
    {
        PhotoScratchStore::purgeScratchFiles(maxAgeSeconds, now);
    }

private:
    std::optional<QString> assetPath(const QString& localIdentifier) const;

    QString m_root;
};
