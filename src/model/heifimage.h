#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// HEIF still images (HEIC photos, AVIF) through libheif: Qt's image readers
// have no plugin for them, yet they are what phones write.
class HeifImage {
public:
    // "heic", "heif" or "avif" when the bytes are a HEIF file libheif can
    // decode; none otherwise.
    static std::optional<QString> typeIdentifier(const QByteArray& data);

    // The primary image, with its rotation and mirroring applied; none when
    // the data cannot be decoded.
    static std::optional<QImage> decodePrimary(const QByteArray& data);
};
