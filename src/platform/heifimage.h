#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// What a HEIF file says of its primary image without decoding it.
struct HeifMetadata {
    int width = 0;     // as displayed: rotation applied
    int height = 0;
    QByteArray exif;   // the Exif block from its TIFF header on; empty when there is none
};

// HEIF still images (HEIC photos, AVIF) through libheif: Qt's image readers
// have no plugin for them, yet they are what phones write. libheif lives in
// the module "heif" (platform/loadablemodule.h), loaded on the first call;
// without it no data is taken for HEIF.
class HeifImage {
public:
    // "heic", "heif" or "avif" when the bytes are a HEIF file libheif can
    // decode; none otherwise.
    static std::optional<QString> typeIdentifier(const QByteArray& data);

    // The primary image, with its rotation and mirroring applied; none when
    // the data cannot be decoded.
    static std::optional<QImage> decodePrimary(const QByteArray& data);

    // The primary image's size and Exif block, read without decoding pixels;
    // none when the data is no HEIF file libheif can read.
    static std::optional<HeifMetadata> metadata(const QByteArray& data);
};

// What the module "heif" hands out: the three readings of HeifImage.
class HeifModule {
public:
    virtual std::optional<QString> typeIdentifier(const QByteArray& data) const = 0;
    virtual std::optional<QImage> decodePrimary(const QByteArray& data) const = 0;
    virtual std::optional<HeifMetadata> metadata(const QByteArray& data) const = 0;

protected:
    ~HeifModule() = default;
};
