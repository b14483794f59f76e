#include "nodes/files/extractimagemetadataexecutor.h"

#include "model/imagepathresolver.h"
#include "nodes/files/fileexecutorsupport.h"

#include <QDateTime>
#include <QFile>

#include <cmath>

using namespace filenode;

namespace {

NodeOutput failure(const Payload& input, const QString& error)
{
    return NodeOutput::payload(input.merging(Payload{
        {QStringLiteral("success"), PayloadValue::boolean(false)},
        {QStringLiteral("hasExif"), PayloadValue::boolean(false)},
        {QStringLiteral("error"), PayloadValue::string(error)},
    }));
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

// A camera's "2023:06:15 14:30:22", read and written in UTC so that its
// wall-clock digits pass through unchanged.
std::optional<QDateTime> captureTime(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() != 2)
        return std::nullopt;
    const QDate date = QDate::fromString(parts[0], QStringLiteral("yyyy:MM:dd"));
    const QTime time = QTime::fromString(parts[1], QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

double signedDegrees(double degrees, const QVariant& reference, const QString& fallback, const QString& negative)
{
    const QString letter = (isText(reference) ? reference.toString() : fallback).toUpper();
    return letter == negative ? -std::abs(degrees) : std::abs(degrees);
}

} // namespace

QString ExtractImageMetadataExecutor::shutterSpeedText(double t)
{
    constexpr double kLimit = 9.2e18; // within a signed 64-bit integer
    if (t > 0 && t < 1 && 1 / t < kLimit)
        return QStringLiteral("1/") + QString::number(std::llround(1 / t));
    if (t >= 1 && t < kLimit && std::floor(t) == t)
        return QString::number(qint64(t));
    return PayloadValue::number(t).stringValue().value_or(QString());
}

PayloadMap ExtractImageMetadataExecutor::exifMap(const QVariantMap& properties)
{
    PayloadMap exif;
    for (const char* key : {"DateTimeOriginal", "DateTimeDigitized", "DateTime"}) {
        const auto found = properties.find(QString::fromLatin1(key));
        if (found == properties.end())
            continue;
        // The first present date decides, even when it is not text.
        if (isText(*found)) {
            if (const std::optional<QDateTime> time = captureTime(found->toString())) {
                exif.insert(QStringLiteral("dateTaken"), PayloadValue::string(time->toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))));
                exif.insert(QStringLiteral("dateTakenCompact"), PayloadValue::string(time->toString(QStringLiteral("yyyyMMdd-HHmmss"))));
            }
        }
        break;
    }
    const struct { const char* property; const char* key; } texts[] = {
        {"Make", "cameraMake"}, {"Model", "cameraModel"}, {"LensModel", "lensModel"}};
    for (const auto& text : texts) {
        const QVariant value = properties.value(QString::fromLatin1(text.property));
        if (isText(value))
            exif.insert(QString::fromLatin1(text.key), PayloadValue::string(value.toString()));
    }
    const struct { const char* property; const char* key; } numbers[] = {
        {"FocalLength", "focalLength"}, {"FNumber", "aperture"}, {"PixelWidth", "pixelWidth"},
        {"PixelHeight", "pixelHeight"}, {"Orientation", "orientation"}};
    for (const auto& number : numbers) {
        const QVariant value = properties.value(QString::fromLatin1(number.property));
        if (isNumber(value))
            exif.insert(QString::fromLatin1(number.key), PayloadValue::number(value.toDouble()));
    }
    const QVariant iso = properties.value(QStringLiteral("ISOSpeedRatings"));
    if (iso.typeId() == QMetaType::QVariantList && !iso.toList().isEmpty() && isNumber(iso.toList().first()))
        exif.insert(QStringLiteral("iso"), PayloadValue::number(iso.toList().first().toDouble()));
    const QVariant exposure = properties.value(QStringLiteral("ExposureTime"));
    if (isNumber(exposure))
        exif.insert(QStringLiteral("shutterSpeed"), PayloadValue::string(shutterSpeedText(exposure.toDouble())));
    const QVariant latitude = properties.value(QStringLiteral("GPSLatitude"));
    if (isNumber(latitude)) {
        exif.insert(QStringLiteral("gpsLatitude"),
                    PayloadValue::number(signedDegrees(latitude.toDouble(), properties.value(QStringLiteral("GPSLatitudeRef")),
                                                       QStringLiteral("N"), QStringLiteral("S"))));
    }
    const QVariant longitude = properties.value(QStringLiteral("GPSLongitude"));
    if (isNumber(longitude)) {
        exif.insert(QStringLiteral("gpsLongitude"),
                    PayloadValue::number(signedDegrees(longitude.toDouble(), properties.value(QStringLiteral("GPSLongitudeRef")),
                                                       QStringLiteral("E"), QStringLiteral("W"))));
    }
    return exif;
}

NodeOutput ExtractImageMetadataExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    const QString path = ImagePathResolver::pathFromFileURL(
        ImagePathResolver::resolveImagePath(nodeconfig::text(node.config, QStringLiteral("imagePath")), input));
    if (path.isEmpty())
        return failure(input, ImageReadError{ImageReadError::Kind::empty, {}, {}}.description());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(input, ImageReadError{ImageReadError::Kind::localFileUnreadable, path, file.errorString()}.description());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failure(input, ImageReadError{ImageReadError::Kind::localFileUnreadable, path, file.errorString()}.description());

    const auto properties = m_extractor->extractProperties(data);
    if (!properties) {
        if (properties.error().kind == EXIFExtractionError::Kind::invalidImageData)
            return failure(input, QStringLiteral("not_an_image: data could not be decoded as an image"));
        return failure(input, QStringLiteral("metadata_failed: ") + properties.error().message);
    }
    const PayloadMap exif = exifMap(*properties);
    bool hasExif = false;
    for (auto it = exif.begin(); it != exif.end(); ++it) {
        if (it.key() != QLatin1String("pixelWidth") && it.key() != QLatin1String("pixelHeight")
            && it.key() != QLatin1String("orientation"))
            hasExif = true;
    }
    Payload output{
        {QStringLiteral("success"), PayloadValue::boolean(true)},
        {QStringLiteral("hasExif"), PayloadValue::boolean(hasExif)},
        {QStringLiteral("exif"), PayloadValue::json(exif)},
    };
    for (const char* key : {"dateTaken", "dateTakenCompact", "cameraModel", "lensModel"}) {
        const QString name = QString::fromLatin1(key);
        if (exif.contains(name))
            output.data.insert(name, exif.value(name));
    }
    return NodeOutput::payload(input.merging(output));
}
