#include "platform/imagedata.h"
#include "support/heiffixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QImage sampleImage()
{
    QImage image(6, 4, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(40 * x, 60 * y, 200));
    }
    return image;
}

QByteArray encoded(const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(sampleImage())) << format << ": " << writer.errorString().toStdString();
    return bytes;
}

} // namespace

TEST(ImageData, SniffsAndPreparesVisionImages)
{
    const QByteArray notAnImage = "plain words, certainly not a picture\n";
    struct Case {
        const char* format;          // null: the bytes above; "heic" is made with libheif
        std::optional<QString> sniffed;
        bool passedThrough;
        QString mediaType;
    };
    const Case cases[] = {
        {"png", QStringLiteral("png"), true, QStringLiteral("image/png")},
        {"jpeg", QStringLiteral("jpeg"), true, QStringLiteral("image/jpeg")},
        {"webp", QStringLiteral("webp"), true, QStringLiteral("image/webp")},
        {"tiff", QStringLiteral("tiff"), false, QStringLiteral("image/jpeg")},
        {"bmp", QStringLiteral("bmp"), false, QStringLiteral("image/jpeg")},
        {"heic", QStringLiteral("heic"), false, QStringLiteral("image/jpeg")},
        {nullptr, std::nullopt, true, QStringLiteral("application/x-guess")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format ? c.format : "text");
        const QByteArray data = !c.format                   ? notAnImage
                                : qstrcmp(c.format, "heic") == 0 ? encodeHeic(sampleImage())
                                                                 : encoded(c.format);
        ASSERT_FALSE(data.isEmpty());
        EXPECT_EQ(ImageData::typeIdentifier(data), c.sniffed);
        const auto vision = ImageData::visionImage(data, QStringLiteral("application/x-guess"));
        EXPECT_EQ(vision.mediaType, c.mediaType);
        if (c.passedThrough) {
            EXPECT_EQ(vision.data, data);   // byte-identical
        } else {
            EXPECT_EQ(ImageData::typeIdentifier(vision.data), QStringLiteral("jpeg"));
            EXPECT_EQ(QImage::fromData(vision.data).size(), sampleImage().size());
        }
    }
}

TEST(ImageData, JpegConversionFailsOnNonImages)
{
    EXPECT_EQ(ImageData::jpegData(QByteArray("nope")), std::nullopt);
    EXPECT_EQ(ImageData::jpegData(QByteArray()), std::nullopt);
    const auto jpeg = ImageData::jpegData(encoded("png"));
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_TRUE(jpeg->startsWith("\xFF\xD8"));
}

TEST(ImageData, MediaTypes)
{
    struct Case { const char* type; std::optional<QString> mime; };
    const Case cases[] = {
        {"jpeg", QStringLiteral("image/jpeg")},
        {"png", QStringLiteral("image/png")},
        {"gif", QStringLiteral("image/gif")},
        {"webp", QStringLiteral("image/webp")},
        {"tiff", QStringLiteral("image/tiff")},
        {"no-such-kind", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageData::mimeType(QString::fromLatin1(c.type)), c.mime) << c.type;
}
