#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

// Why the original image of a photo-library asset could not be had.
struct PhotoOriginalError {
    enum class Kind {
        notLocallyAvailable,    // no such asset, or no data for it
        inCloudDownloadFailed,  // fetching it from a remote library failed
        other,                  // anything else; `message` says what
    };
    Kind kind = Kind::notLocallyAvailable;
    QString message;

    bool operator==(const PhotoOriginalError&) const = default;
};

// Loads the unedited full-size image of a photo-library asset by its local
// identifier. Blocks the calling (worker) thread until the bytes are there;
// safe to call from several threads at once.
class PhotoOriginalLoading {
public:
    virtual ~PhotoOriginalLoading() = default;
    virtual std::expected<QByteArray, PhotoOriginalError> loadOriginalImageData(const QString& localIdentifier) const = 0;
};
