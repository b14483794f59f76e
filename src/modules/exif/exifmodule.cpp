// The module "exif": the capture metadata of an image over Exiv2.
#include "nodes/files/exifextracting.h"

#include <QBuffer>
#include <QImageReader>

#include <exiv2/exiv2.hpp>

#include <cmath>
#include <mutex>

namespace {

void prepareExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

const Exiv2::Exifdatum* find(const Exiv2::ExifData& data, const char* key)
{
    const auto it = data.findKey(Exiv2::ExifKey(key));
    return it == data.end() ? nullptr : &*it;
}

void putText(QVariantMap& map, const QString& name, const Exiv2::ExifData& data, const char* key)
{
    if (const Exiv2::Exifdatum* datum = find(data, key)) {
        QString text = QString::fromStdString(datum->toString());
        while (text.endsWith(QChar(0)))
            text.chop(1);
        map.insert(name, text.trimmed());
    }
}

// Component `i` as a double: a fraction divided in double precision (the
// library's own float reading turns 18/10 into 1.7999999523…), whole numbers
// as they are.
double exactNumber(const Exiv2::Exifdatum& datum, long i)
{
    switch (datum.typeId()) {
    case Exiv2::unsignedRational:
        if (const auto* values = dynamic_cast<const Exiv2::URationalValue*>(&datum.value());
            values && i < long(values->value_.size()) && values->value_[size_t(i)].second != 0) {
            const Exiv2::URational fraction = values->value_[size_t(i)];
            return double(fraction.first) / double(fraction.second);
        }
        break;
    case Exiv2::signedRational: {
        const Exiv2::Rational fraction = datum.toRational(i);
        if (fraction.second != 0)
            return double(fraction.first) / double(fraction.second);
        break;
    }
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
        return double(datum.toLong(i));
    case Exiv2::tiffDouble:
        // The stored double itself: going through its text would throw for
        // values text cannot round-trip, such as denormals.
        if (const auto* values = dynamic_cast<const Exiv2::DoubleValue*>(&datum.value());
            values && i < long(values->value_.size()))
            return values->value_[size_t(i)];
        break;
    default:
        break;
    }
    return double(datum.toFloat(i));
}

void putNumber(QVariantMap& map, const QString& name, const Exiv2::ExifData& data, const char* key)
{
    if (const Exiv2::Exifdatum* datum = find(data, key); datum && datum->count() > 0) {
        // A damaged tag can hold NaN or infinity, which no payload value carries.
        if (const double value = exactNumber(*datum, 0); std::isfinite(value))
            map.insert(name, value);
    }
}

void putDegrees(QVariantMap& map, const QString& name, const Exiv2::ExifData& data, const char* key)
{
    const Exiv2::Exifdatum* datum = find(data, key);
    if (!datum || datum->count() < 1)
        return;
    double degrees = 0;
    double unit = 1;
    for (long i = 0; i < datum->count() && i < 3; ++i, unit *= 60)
        degrees += exactNumber(*datum, i) / unit;
    if (std::isfinite(degrees))
        map.insert(name, std::abs(degrees));
}

class Exiv2Module final : public EXIFModule {
public:
    std::expected<QVariantMap, EXIFExtractionError> extractProperties(
        const QByteArray& data, const std::optional<HeifMetadata>& heif) const override;
};

} // namespace

extern "C" Q_DECL_EXPORT const void* ferrowisps_module_entry()
{
    static const Exiv2Module module;
    return static_cast<const EXIFModule*>(&module);
}

std::expected<QVariantMap, EXIFExtractionError> Exiv2Module::extractProperties(
    const QByteArray& data, const std::optional<HeifMetadata>& heif) const
{
    prepareExiv2();
    QVariantMap map;
    Exiv2::ExifData exif;
    try {
        if (heif) {
            map.insert(QStringLiteral("PixelWidth"), double(heif->width));
            map.insert(QStringLiteral("PixelHeight"), double(heif->height));
            if (!heif->exif.isEmpty()) {
                Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(heif->exif.constData()),
                                          uint32_t(heif->exif.size()));
            }
        } else {
            Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
                reinterpret_cast<const Exiv2::byte*>(data.constData()), long(data.size()));
            if (!image.get())
                return std::unexpected(EXIFExtractionError{EXIFExtractionError::Kind::invalidImageData, {}});
            image->readMetadata();
            exif = image->exifData();
            int width = image->pixelWidth();
            int height = image->pixelHeight();
            if (width <= 0 || height <= 0) {
                // Some formats leave the size to the image reader, which
                // reads it from the header without decoding.
                QBuffer buffer;
                buffer.setData(data);
                QImageReader reader(&buffer);
                const QSize size = reader.size();
                width = size.width();
                height = size.height();
            }
            if (width > 0 && height > 0) {
                map.insert(QStringLiteral("PixelWidth"), double(width));
                map.insert(QStringLiteral("PixelHeight"), double(height));
            }
        }
    } catch (const Exiv2::AnyError&) {
        return std::unexpected(EXIFExtractionError{EXIFExtractionError::Kind::invalidImageData, {}});
    }

    try {
        putNumber(map, QStringLiteral("Orientation"), exif, "Exif.Image.Orientation");
        // Later groups win over earlier ones: TIFF, Exif, then GPS.
        putText(map, QStringLiteral("DateTime"), exif, "Exif.Image.DateTime");
        putText(map, QStringLiteral("Make"), exif, "Exif.Image.Make");
        putText(map, QStringLiteral("Model"), exif, "Exif.Image.Model");
        putText(map, QStringLiteral("DateTimeOriginal"), exif, "Exif.Photo.DateTimeOriginal");
        putText(map, QStringLiteral("DateTimeDigitized"), exif, "Exif.Photo.DateTimeDigitized");
        putText(map, QStringLiteral("LensModel"), exif, "Exif.Photo.LensModel");
        putNumber(map, QStringLiteral("FocalLength"), exif, "Exif.Photo.FocalLength");
        putNumber(map, QStringLiteral("FNumber"), exif, "Exif.Photo.FNumber");
        putNumber(map, QStringLiteral("ExposureTime"), exif, "Exif.Photo.ExposureTime");
        if (const Exiv2::Exifdatum* iso = find(exif, "Exif.Photo.ISOSpeedRatings")) {
            QVariantList values;
            for (long i = 0; i < iso->count(); ++i)
                values.append(double(iso->toLong(i)));
            map.insert(QStringLiteral("ISOSpeedRatings"), values);
        }
        putDegrees(map, QStringLiteral("GPSLatitude"), exif, "Exif.GPSInfo.GPSLatitude");
        putText(map, QStringLiteral("GPSLatitudeRef"), exif, "Exif.GPSInfo.GPSLatitudeRef");
        putDegrees(map, QStringLiteral("GPSLongitude"), exif, "Exif.GPSInfo.GPSLongitude");
        putText(map, QStringLiteral("GPSLongitudeRef"), exif, "Exif.GPSInfo.GPSLongitudeRef");
    } catch (const Exiv2::AnyError& error) {
        return std::unexpected(EXIFExtractionError{EXIFExtractionError::Kind::other, QString::fromUtf8(error.what())});
    }
    return map;
}
