#include "model/imagepathresolver.h"
#include "model/payload.h"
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

TEST(ImagePathResolver, SniffsAndPreparesVisionImages)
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
        EXPECT_EQ(ImagePathResolver::typeIdentifier(data), c.sniffed);
        const auto vision = ImagePathResolver::visionImage(data, QStringLiteral("application/x-guess"));
        EXPECT_EQ(vision.mediaType, c.mediaType);
        if (c.passedThrough) {
            EXPECT_EQ(vision.data, data);   // byte-identical
        } else {
            EXPECT_EQ(ImagePathResolver::typeIdentifier(vision.data), QStringLiteral("jpeg"));
            EXPECT_EQ(QImage::fromData(vision.data).size(), sampleImage().size());
        }
    }
}

TEST(ImagePathResolver, JpegConversionFailsOnNonImages)
{
    EXPECT_EQ(ImagePathResolver::jpegData(QByteArray("nope")), std::nullopt);
    EXPECT_EQ(ImagePathResolver::jpegData(QByteArray()), std::nullopt);
    const auto jpeg = ImagePathResolver::jpegData(encoded("png"));
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_TRUE(jpeg->startsWith("\xFF\xD8"));
}

TEST(ImagePathResolver, MediaTypes)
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
        EXPECT_EQ(ImagePathResolver::mimeType(QString::fromLatin1(c.type)), c.mime) << c.type;
}

TEST(ImagePathResolver, FileUrlsBecomePlainPaths)
{
    struct Case { QString input; QString expected; };
    const Case cases[] = {
        {QStringLiteral("  file:///tmp/My%20Photo.png "), QStringLiteral("/tmp/My Photo.png")},
        {QStringLiteral("file://localhost/tmp/a.png"), QStringLiteral("/tmp/a.png")},
        {QStringLiteral("file:///tmp/raw space.png"), QStringLiteral("/tmp/raw space.png")},
        {QStringLiteral("file:/tmp/x%C3%A9.png"), QStringLiteral("/tmp/x\u00E9.png")},
        {QStringLiteral("file:///tmp/bad %zz.png"), QStringLiteral("/tmp/bad %zz.png")}, // undecodable: unchanged
        {QStringLiteral("FILE:///tmp/a.png"), QStringLiteral("FILE:///tmp/a.png")},     // the prefix is case-sensitive
        {QStringLiteral(" /tmp/plain.png\n"), QStringLiteral("/tmp/plain.png")},
        {QStringLiteral("~/a.png"), QStringLiteral("~/a.png")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImagePathResolver::pathFromFileURL(c.input), c.expected) << c.input.toStdString();
}

TEST(ImagePathResolver, ImplausiblePaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString oddButReal = dir.path() + QStringLiteral("/line\nbreak");
    QFile file(oddButReal);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case { QString candidate; bool implausible; };
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("photo.png"), false},                  // a name with an extension
        {QStringLiteral("imagePath"), true},                   // a bare word
        {QStringLiteral("/no/such/folder/file"), false},       // holds "/"
        {QStringLiteral("first\nsecond.png"), true},
        {QStringLiteral("a/b\u2028c.png"), true},
        {QStringLiteral("/x/") + QString(1100, QLatin1Char('a')) + QStringLiteral(".png"), true},
        {oddButReal, false},                                   // an existing file always passes
        {QStringLiteral("file://") + oddButReal, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImagePathResolver::isImplausiblePath(c.candidate), c.implausible) << c.candidate.toStdString();
}

TEST(ImagePathResolver, ReadErrorTexts)
{
    EXPECT_EQ((ImageReadError{ImageReadError::Kind::localFileUnreadable, QStringLiteral("/tmp/a.png"),
                              QStringLiteral("No such file or directory")})
                  .description(),
              QStringLiteral("file_unreadable: /tmp/a.png (No such file or directory)"));
    EXPECT_EQ(ImageReadError{}.description(), QStringLiteral("image_unavailable: no image path configured"));
}

TEST(ImagePathResolver, ResolvesTheConfiguredPathOrFallsBack)
{
    const Payload withFile{
        {QStringLiteral("filePath"), PayloadValue::string(QStringLiteral(" /in/fallback.png "))},
        {QStringLiteral("shot"), PayloadValue::file(QStringLiteral("/in/shot.heic"))},
        {QStringLiteral("word"), PayloadValue::string(QStringLiteral("justaword"))},
        {QStringLiteral("multi"), PayloadValue::string(QStringLiteral("a\nb"))},
        {QStringLiteral("payload"), PayloadValue::string(QStringLiteral("/in/key-named-payload.png"))},
        {QStringLiteral("dir"), PayloadValue::string(QStringLiteral("/in"))},
    };
    const Payload empty;
    struct Case {
        const char* label;
        std::optional<QString> configured;
        const Payload* payload;
        QString expected;
    };
    const Case cases[] = {
        {"no field", std::nullopt, &withFile, QStringLiteral("/in/fallback.png")},
        {"blank field", QStringLiteral(" \t "), &withFile, QStringLiteral("/in/fallback.png")},
        {"no field, no filePath", std::nullopt, &empty, QString()},
        {"placeholder of a missing key: no fall-back", QStringLiteral("{{missing}}"), &withFile, QString()},
        {"placeholder", QStringLiteral("{{dir}}/a.png"), &withFile, QStringLiteral("/in/a.png")},
        {"bare variable name", QStringLiteral("shot"), &withFile, QStringLiteral("/in/shot.heic")},
        {"bare word, no key", QStringLiteral("picture"), &withFile, QStringLiteral("/in/fallback.png")},
        {"variable holding a bare word", QStringLiteral("word"), &withFile, QStringLiteral("/in/fallback.png")},
        {"name with an extension", QStringLiteral("photo.png"), &withFile, QStringLiteral("photo.png")},
        {"rendered line break", QStringLiteral("{{multi}}"), &withFile, QStringLiteral("/in/fallback.png")},
        {"payload is an ordinary key", QStringLiteral("{{payload}}"), &withFile, QStringLiteral("/in/key-named-payload.png")},
        {"tilde kept", QStringLiteral("~/Pictures/a.png"), &withFile, QStringLiteral("~/Pictures/a.png")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImagePathResolver::resolveImagePath(c.configured, *c.payload), c.expected) << c.label;
}
