#include "model/imagepathresolver.h"
#include "model/payload.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
