#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

// Image bytes as the vision requests and the image nodes need them: sniffed,
// named by media type, re-encoded as JPEG. HEIF photos included, through
// libheif (platform/heifimage.h).
//
// Image types are named by the short format names that the image readers
// report when they sniff data ("jpeg", "png", "gif", "webp", "tiff", "bmp"...).
// Stateless; every operation is safe on any thread.
class ImageData {
public:
    struct VisionImage {
        QByteArray data;
        QString mediaType;
        bool operator==(const VisionImage&) const = default;
    };

    // Image types a vision request takes without re-encoding.
    static const QSet<QString>& passthroughTypeIdentifiers();

    // The media type of an image type, or none.
    static std::optional<QString> mimeType(const QString& typeIdentifier);

    // The image type of the data, sniffed from its bytes; none when the data is
    // no image that can be read.
    static std::optional<QString> typeIdentifier(const QByteArray& data);

    // The first image of the data re-encoded as JPEG at quality 0.85, or none.
    static std::optional<QByteArray> jpegData(const QByteArray& imageData);

    // What to send to a vision model: JPEG, PNG, WebP and GIF unchanged with
    // their media type; other images converted to JPEG; anything else as given.
    static VisionImage visionImage(const QByteArray& data, const QString& guessedMediaType);
};
