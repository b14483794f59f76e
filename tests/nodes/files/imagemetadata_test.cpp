#include "nodes/files/extractimagemetadataexecutor.h"
#include "nodes/files/filetestkit.h"
#include "support/heiffixture.h"

#include <QBuffer>
#include <QImage>

#include <exiv2/exiv2.hpp>

namespace {

// A small JPEG carrying the given Exif tags, written by Exiv2.
QByteArray taggedJpeg(const QList<QPair<const char*, QString>>& tags, QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    if (tags.isEmpty())
        return jpeg;
    auto tagged = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), long(jpeg.size()));
    tagged->readMetadata();
    Exiv2::ExifData& exif = tagged->exifData();
    for (const auto& [key, value] : tags)
        exif[key] = value.toStdString();
    tagged->writeMetadata();
    Exiv2::BasicIo& io = tagged->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf bytes = io.read(long(io.size()));
    return QByteArray(reinterpret_cast<const char*>(bytes.pData_), bytes.size_);
}

class FakeExtractor final : public EXIFExtracting {
public:
    std::expected<QVariantMap, EXIFExtractionError> extractProperties(const QByteArray&) const override { return answer; }
    std::expected<QVariantMap, EXIFExtractionError> answer;
};

struct ImageMetadata : FileFixture {
    ExtractImageMetadataExecutor executor{std::make_shared<SystemEXIFExtractor>()};

    Payload run(const QByteArray& bytes, const QString& name = "photo.jpg")
    {
        return outputPayload(executor.execute(fileNode("transformer.extract_image_metadata", {}), pathPayload(write(name, bytes)), context));
    }
};

} // namespace

TEST_F(ImageMetadata, ReadsTheTagsExiv2Wrote)
{
    const Payload out = run(taggedJpeg({
        {"Exif.Photo.DateTimeOriginal", "2023:06:15 14:30:22"},
        {"Exif.Image.Make", "Acme"},
        {"Exif.Image.Model", "Snap 3"},
        {"Exif.Photo.LensModel", "Wide 24"},
        {"Exif.Photo.ExposureTime", "1/250"},
        {"Exif.Photo.FNumber", "28/10"},
        {"Exif.Photo.FocalLength", "24/1"},
        {"Exif.Photo.ISOSpeedRatings", "400"},
        {"Exif.Image.Orientation", "6"},
        {"Exif.GPSInfo.GPSLatitude", "48/1 51/1 0/1"},
        {"Exif.GPSInfo.GPSLatitudeRef", "S"},
        {"Exif.GPSInfo.GPSLongitude", "2/1 21/1 0/1"},
        {"Exif.GPSInfo.GPSLongitudeRef", "W"},
    }));
    EXPECT_EQ(out.data.value("success"), PayloadValue::boolean(true));
    EXPECT_EQ(out.data.value("hasExif"), PayloadValue::boolean(true));
    const PayloadMap exif = out.data.value("exif").jsonData();
    EXPECT_EQ(exif.value("dateTaken"), PayloadValue::string("2023-06-15T14:30:22"));
    EXPECT_EQ(exif.value("dateTakenCompact"), PayloadValue::string("20230615-143022"));
    EXPECT_EQ(exif.value("cameraMake"), PayloadValue::string("Acme"));
    EXPECT_EQ(exif.value("cameraModel"), PayloadValue::string("Snap 3"));
    EXPECT_EQ(exif.value("lensModel"), PayloadValue::string("Wide 24"));
    EXPECT_EQ(exif.value("shutterSpeed"), PayloadValue::string("1/250"));
    EXPECT_NEAR(exif.value("aperture").numberData(), 2.8, 1e-6);
    EXPECT_EQ(exif.value("focalLength"), PayloadValue::number(24));
    EXPECT_EQ(exif.value("iso"), PayloadValue::number(400));
    EXPECT_EQ(exif.value("orientation"), PayloadValue::number(6));
    EXPECT_EQ(exif.value("pixelWidth"), PayloadValue::number(64));
    EXPECT_EQ(exif.value("pixelHeight"), PayloadValue::number(48));
    EXPECT_NEAR(exif.value("gpsLatitude").numberData(), -48.85, 1e-9);
    EXPECT_NEAR(exif.value("gpsLongitude").numberData(), -2.35, 1e-9);
    for (const char* flat : {"dateTaken", "dateTakenCompact", "cameraModel", "lensModel"})
        EXPECT_EQ(out.data.value(flat), exif.value(flat)) << flat;
    EXPECT_FALSE(out.data.contains("cameraMake"));
}

// Fractions are read exactly: 18/10 is the double nearest to 1.8, and an
// exposure of exactly 2/5 s reads as 1/3 (1/t = 2.5, a half rounds up).
TEST_F(ImageMetadata, RationalsAreReadAsExactFractions)
{
    const Payload out = run(taggedJpeg({
        {"Exif.Photo.FNumber", "18/10"},
        {"Exif.Photo.ExposureTime", "2/5"},
        {"Exif.Photo.FocalLength", "47/10"},
        {"Exif.GPSInfo.GPSLatitude", "40/1 26/1 4611/100"},
        {"Exif.GPSInfo.GPSLatitudeRef", "N"},
        {"Exif.GPSInfo.GPSLongitude", "79/1 58/1 5633/100"},
        {"Exif.GPSInfo.GPSLongitudeRef", "E"},
    }));
    const PayloadMap exif = out.data.value("exif").jsonData();
    EXPECT_EQ(exif.value("aperture"), PayloadValue::number(1.8));
    EXPECT_EQ(exif.value("shutterSpeed"), PayloadValue::string("1/3"));
    EXPECT_EQ(exif.value("focalLength"), PayloadValue::number(4.7));
    EXPECT_DOUBLE_EQ(exif.value("gpsLatitude").numberData(), 40.0 + 26.0 / 60 + 46.11 / 3600);
    EXPECT_DOUBLE_EQ(exif.value("gpsLongitude").numberData(), 79.0 + 58.0 / 60 + 56.33 / 3600);
}

TEST_F(ImageMetadata, AScreenshotHasSizeAndOrientationOnly)
{
    const Payload out = run(taggedJpeg({{"Exif.Image.Orientation", "1"}}, QSize(30, 20)));
    EXPECT_EQ(out.data.value("success"), PayloadValue::boolean(true));
    EXPECT_EQ(out.data.value("hasExif"), PayloadValue::boolean(false));
    EXPECT_EQ(out.data.value("exif"), PayloadValue::json({{"pixelWidth", PayloadValue::number(30)},
                                                          {"pixelHeight", PayloadValue::number(20)},
                                                          {"orientation", PayloadValue::number(1)}}));
    QImage png(12, 7, QImage::Format_RGB32);
    png.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");
    const Payload plain = run(bytes, "shot.png");
    EXPECT_EQ(plain.data.value("exif"), PayloadValue::json({{"pixelWidth", PayloadValue::number(12)},
                                                            {"pixelHeight", PayloadValue::number(7)}}));
}

TEST_F(ImageMetadata, HeicSizeAndExifThroughLibheif)
{
    QImage image(40, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QByteArray heic = encodeHeic(image);
    if (heic.isEmpty())
        GTEST_SKIP() << "no HEVC encoder";
    const Payload out = run(heic, "photo.heic");
    EXPECT_EQ(out.data.value("success"), PayloadValue::boolean(true));
    EXPECT_EQ(out.data.value("exif").jsonData().value("pixelWidth"), PayloadValue::number(40));
    EXPECT_EQ(out.data.value("exif").jsonData().value("pixelHeight"), PayloadValue::number(24));
}

TEST_F(ImageMetadata, Failures)
{
    Payload input = pathPayload(write("notes.jpg", "plain text"));
    input.data.insert("exif", PayloadValue::string("kept"));
    Payload out = outputPayload(executor.execute(fileNode("transformer.extract_image_metadata", {}), input, context));
    EXPECT_EQ(out.data.value("error"), PayloadValue::string("not_an_image: data could not be decoded as an image"));
    EXPECT_EQ(out.data.value("success"), PayloadValue::boolean(false));
    EXPECT_EQ(out.data.value("hasExif"), PayloadValue::boolean(false));
    EXPECT_EQ(out.data.value("exif"), PayloadValue::string("kept"));

    out = outputPayload(executor.execute(fileNode("transformer.extract_image_metadata", {}), Payload{}, context));
    EXPECT_EQ(out.data.value("error"), PayloadValue::string("image_unavailable: no image path configured"));
    out = outputPayload(executor.execute(fileNode("transformer.extract_image_metadata", {}), pathPayload(path("gone.jpg")), context));
    EXPECT_TRUE(out.data.value("error").text().startsWith("file_unreadable: " + path("gone.jpg") + " (")) << out.data.value("error").text().toStdString();

    auto failing = std::make_shared<FakeExtractor>();
    failing->answer = std::unexpected(EXIFExtractionError{EXIFExtractionError::Kind::other, "reader broke"});
    ExtractImageMetadataExecutor broken(failing);
    out = outputPayload(broken.execute(fileNode("transformer.extract_image_metadata", {}), pathPayload(write("x.jpg")), context));
    EXPECT_EQ(out.data.value("error"), PayloadValue::string("metadata_failed: reader broke"));
}

TEST(ImageMetadataMap, PropertiesBecomeTheExifMap)
{
    struct Case { const char* name; QVariantMap properties; PayloadMap expected; };
    const Case cases[] = {
        {"date as number stops the search", {{"DateTimeOriginal", 5.0}, {"DateTime", QString("2023:06:15 14:30:22")}}, {}},
        {"other layout", {{"DateTimeOriginal", QString("2023-06-15 14:30:22")}}, {}},
        {"digitized when no original", {{"DateTimeDigitized", QString("2020:01:02 03:04:05")}},
         {{"dateTaken", PayloadValue::string("2020-01-02T03:04:05")}, {"dateTakenCompact", PayloadValue::string("20200102-030405")}}},
        {"numbers as text do not count", {{"FocalLength", QString("24")}, {"Make", 3.0}}, {}},
        {"empty ISO list", {{"ISOSpeedRatings", QVariantList{}}}, {}},
        {"lower-case s", {{"GPSLatitude", 48.85}, {"GPSLatitudeRef", QString("s")}}, {{"gpsLatitude", PayloadValue::number(-48.85)}}},
        {"no reference", {{"GPSLatitude", 10.5}, {"GPSLongitude", 3.25}}, {{"gpsLatitude", PayloadValue::number(10.5)}, {"gpsLongitude", PayloadValue::number(3.25)}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractImageMetadataExecutor::exifMap(c.properties), c.expected) << c.name;

    struct Shutter { double seconds; const char* text; };
    const Shutter speeds[] = {{0.004, "1/250"}, {1.0 / 3, "1/3"}, {0.3, "1/3"}, {2, "2"}, {2.5, "2.5"}, {0, "0.0"}, {-1, "-1.0"}, {1e-30, "1e-30"}};
    for (const Shutter& s : speeds)
        EXPECT_EQ(ExtractImageMetadataExecutor::shutterSpeedText(s.seconds), QString::fromLatin1(s.text)) << s.seconds;
}
