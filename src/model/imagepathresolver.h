#pragma once

#include "model/payload.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>

// The error that nodes reading an image or another single file report when no
// file can be read. The description is their error text.
struct ImageReadError {
    enum class Kind { localFileUnreadable, empty };

    Kind kind = Kind::empty;
    QString path;     // localFileUnreadable only
    QString reason;   // localFileUnreadable only

    QString description() const;
    bool operator==(const ImageReadError&) const = default;
};

// Finds the file a node works on and prepares image data for vision requests.
//
// Image types are named by the short format names that the image readers
// report when they sniff data ("jpeg", "png", "gif", "webp", "tiff", "bmp"...).
// Stateless; every operation is safe on any thread.
class ImagePathResolver {
public:
    struct VisionImage {
        QByteArray data;
        QString mediaType;
        bool operator==(const VisionImage&) const = default;
    };

    // Image types a vision request takes without re-encoding.
    static const QSet<QString>& passthroughTypeIdentifiers();

    // The file a node works on: its configured path field (placeholders filled,
    // or a bare variable name looked up), falling back to the payload's
    // "filePath" when the field is empty or yields an implausible path. Empty
    // text means that no path is known. No tilde expansion happens here.
    static QString resolveImagePath(const std::optional<QString>& configuredPath, const Payload& payload);

    // Fills "{{path}}" placeholders from the payload; unlike configuration
    // templates, "payload" is an ordinary key here.
    static QString renderPlaceholders(const QString& text, const Payload& payload);

    // A plain path for a "file:" URL (percent-decoded); any other text trimmed.
    static QString pathFromFileURL(const QString& text);

    // True when a candidate text must not be used as a path: it holds a line
    // break, is longer than 1024 UTF-8 bytes, or is a bare word without "/" and
    // without an extension, unless it names an existing file.
    static bool isImplausiblePath(const QString& candidate);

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
