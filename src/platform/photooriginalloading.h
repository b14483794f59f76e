#pragma once

#include <QByteArray>
#include <QString>

#include <expected>
#include <optional>

// Why the original image of a photo-library asset could not be had.
struct PhotoOriginalError {
    enum class Kind {
        notLocallyAvailable,    // no such asset, or no data for it
        inCloudDownloadFailed,  // fetching it from a remote library failed or was cancelled
        other,                  // anything else; `message` says what
    };
    Kind kind = Kind::notLocallyAvailable;
    QString message;

    bool operator==(const PhotoOriginalError&) const = default;
};

// Loads the unedited full-size image of a photo-library asset by its local
// identifier. The photo-added trigger and the text-recognition node read assets
// through this; tests give a fake. Blocks the calling (worker) thread until the
// bytes are there; safe to call from several threads at once.
class PhotoOriginalLoading {
public:
    virtual ~PhotoOriginalLoading() = default;

    // The original, fetched from wherever the library keeps it.
    virtual std::expected<QByteArray, PhotoOriginalError> loadOriginalImageData(const QString& localIdentifier) const = 0;
    // The original when it is on this machine already; nothing otherwise.
    virtual std::optional<QByteArray> loadLocalOriginalImageDataIfAvailable(const QString& localIdentifier) const
    {
        auto data = loadOriginalImageData(localIdentifier);
        if (!data)
            return std::nullopt;
        return *std::move(data);
    }
};
