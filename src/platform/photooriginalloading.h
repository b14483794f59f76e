#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

enum class PhotoOriginalError {
    NotLocallyAvailable,    // no such asset, or the library gave no data
    InCloudDownloadFailed,  // fetching the original failed or was cancelled
};

// The original image data of a photo library asset, by its local identifier.
// The photo-added trigger and the text-recognition node read assets through
// this; tests give a fake.
class PhotoOriginalLoading {
public:
    virtual ~PhotoOriginalLoading() = default;

    // The original, fetched from wherever the library keeps it.
    virtual std::expected<QByteArray, PhotoOriginalError> loadOriginalImageData(const QString& localIdentifier) = 0;
    // The original when it is on this machine already; nothing otherwise.
    virtual std::optional<QByteArray> loadLocalOriginalImageDataIfAvailable(const QString& localIdentifier) = 0;
};
