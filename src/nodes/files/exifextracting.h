#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include "platform/heifimage.h"

#include <expected>

struct EXIFExtractionError {
    enum class Kind {
        invalidImageData,  // the bytes are no image this reader knows
        other,             // the reader failed otherwise; `message` says how
    };
    Kind kind = Kind::invalidImageData;
    QString message;
    bool operator==(const EXIFExtractionError&) const = default;
};

// Reads the capture metadata of the first image in a file's bytes as one flat
// map, named by the standard's tags: "PixelWidth", "PixelHeight",
// "Orientation"; "DateTime", "Make", "Model" (TIFF); "DateTimeOriginal",
// "DateTimeDigitized", "LensModel", "FocalLength", "FNumber", "ExposureTime",
// "ISOSpeedRatings" (Exif); "GPSLatitude", "GPSLatitudeRef", "GPSLongitude",
// "GPSLongitudeRef" (GPS). Texts are QStrings, numbers doubles, ISO a list of
// numbers, GPS coordinates unsigned decimal degrees with their reference
// letters. Pixels are never decoded. Safe to call from several threads.
class EXIFExtracting {
public:
    virtual ~EXIFExtracting() = default;
    virtual std::expected<QVariantMap, EXIFExtractionError> extractProperties(const QByteArray& data) const = 0;
};

// Over Exiv2, in the module "exif" (platform/loadablemodule.h) loaded on the
// first call; HEIF images through libheif, which hands over their Exif block
// and size for Exiv2 to parse. Without the module every call fails with a
// message saying so.
class SystemEXIFExtractor final : public EXIFExtracting {
public:
    std::expected<QVariantMap, EXIFExtractionError> extractProperties(const QByteArray& data) const override;
};

// What the module "exif" hands out: the reading of SystemEXIFExtractor, given
// what libheif read of the data when it is a HEIF image.
class EXIFModule {
public:
    virtual std::expected<QVariantMap, EXIFExtractionError> extractProperties(
        const QByteArray& data, const std::optional<HeifMetadata>& heif) const = 0;

protected:
    ~EXIFModule() = default;
};
