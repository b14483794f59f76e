#include "ai/promptimages.h"

#include "aisupport.h"
#include "engine/aiexecutionerror.h"
#include "model/safepathresolver.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

PayloadValue text(const char* value)
{
    return PayloadValue::string(QString::fromUtf8(value));
}

QByteArray encodedImage(const char* format)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image)) << format;
    return bytes;
}

class PromptImageFiles : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
    QString path(const QString& name) const { return root + QLatin1Char('/') + name; }

    QTemporaryDir folder;
    QString root = SafePathResolver::resolveSymbolicLinks(QDir::cleanPath(folder.path()));
};

} // namespace

TEST(PromptImages, FieldVariableNames)
{
    const std::pair<std::optional<QString>, std::optional<QString>> cases[] = {
        { "{{pages}}", "pages" },
        { "{{ pages }}", "pages" },
        { "{{\tpages }}", "pages" },
        { "pages", "pages" },
        { " pages\n", "pages" },
        { "~/a.png", std::nullopt },
        { "{{dir}}/a.png", std::nullopt },
        { "photo.jpg", std::nullopt },
        { "pages.list", std::nullopt },
        { "{{a}} and {{b}}", std::nullopt },
        { "{{}}", std::nullopt },
        { "{{  }}", std::nullopt },
        { "", std::nullopt },
        { "  ", std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const auto& [field, expected] : cases)
        EXPECT_EQ(imageFieldVariableName(field), expected) << field.value_or("<none>").toStdString();
}

TEST(PromptImages, PathsFromTheFieldAndThePayload)
{
    PayloadList pages;
    QStringList pagePaths;
    for (int i = 1; i <= 25; ++i) {
        pagePaths << QStringLiteral("/tmp/run/page-%1.png").arg(i);
        pages << PayloadValue::string(pagePaths.last());
    }
    const Payload withPages { { "pages", PayloadValue::array(pages) }, { "filePath", text("/tmp/in.png") } };
    const Payload mixed { { "pages", PayloadValue::array({ text("a.png"), PayloadValue::null(), text("file:///x/y%20z.png"), text("  ") }) },
                          { "filePath", text("/tmp/in.png") },
                          { "dir", text("/srv/pics") } };
    const Payload nothing { { "pages", PayloadValue::array({ PayloadValue::null(), text("") }) } };
    const Payload single { { "pages", text("/tmp/one.png") } };

    struct Case {
        std::optional<QString> field;
        Payload payload;
        QStringList expected;
    };
    const Case cases[] = {
        // An empty field never falls back to the payload's file.
        { std::nullopt, withPages, {} },
        { " \n ", withPages, {} },
        { "{{pages}}", withPages, pagePaths },
        { "pages", withPages, pagePaths },
        { "{{ pages }}", withPages, pagePaths },
        // Empty elements resolve like an empty field: to the payload's file.
        { "pages", mixed, { "a.png", "/tmp/in.png", "/x/y z.png", "/tmp/in.png" } },
        { "{{pages}}", nothing, {} },
        // A single text under the name is resolved through its placeholder.
        { "{{pages}}", single, { "/tmp/one.png" } },
        // A name with an extension is a path, not a variable.
        { "pages.list", withPages, { "pages.list" } },
        { "{{dir}}/a.png", mixed, { "/srv/pics/a.png" } },
        { "file:///Users/a/b%20c.png", {}, { "/Users/a/b c.png" } },
        { "  /tmp/spaced.png  ", {}, { "/tmp/spaced.png" } },
        // A variable that names nothing fills in as empty text: no image.
        { "{{missing}}", mixed, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(imagePaths(c.field, c.payload), c.expected) << c.field.value_or("<none>").toStdString();
}

TEST_F(PromptImageFiles, KeptReencodedAndRefused)
{
    const QByteArray png = encodedImage("png");
    const QByteArray jpeg = encodedImage("jpeg");
    const QByteArray webp = encodedImage("webp");
    const QByteArray bmp = encodedImage("bmp");
    write("shot.PNG", png);
    write("photo.jpg", jpeg);
    write("photo.webp", webp);
    write("scan.bmp", bmp);
    write("really-png.jpg", png);
    write("b c.png", png);
    write("notes.png", "Dear diary,\nthis is no picture.\n");
    write("empty.png", "");
    QDir(root).mkdir("folder.png");
    QFile::link("/etc/hostname", path("hostname.png"));

    struct Kept {
        QString path;
        QByteArray data; // empty: re-encoded as JPEG
        const char* mediaType;
    };
    const Kept kept[] = {
        { path("shot.PNG"), png, "image/png" },
        { path("photo.jpg"), jpeg, "image/jpeg" },
        { path("photo.webp"), webp, "image/webp" },
        { path("really-png.jpg"), png, "image/png" },
        { "file://" + root + "/b%20c.png", png, "image/png" },
        { path("scan.bmp"), {}, "image/jpeg" },
    };
    for (const Kept& c : kept) {
        const AIImage image = loadPromptImage(c.path);
        EXPECT_EQ(image.mediaType, c.mediaType) << c.path.toStdString();
        if (!c.data.isEmpty())
            EXPECT_EQ(image.data, c.data) << c.path.toStdString();
        else
            EXPECT_TRUE(image.data.startsWith("\xFF\xD8") && !QImage::fromData(image.data).isNull()) << c.path.toStdString();
    }

    const std::pair<QString, QString> refused[] = {
        { path("notes.png"), "file_unreadable: " + path("notes.png") + " (not an image)" },
        { path("empty.png"), "file_unreadable: " + path("empty.png") + " (not an image)" },
        { path("missing.png"), "file_unreadable: " + path("missing.png") + " (No such file or directory)" },
        { path("folder.png"), "file_unreadable: " + path("folder.png") + " (not a regular file)" },
        { "", "image_unavailable: no image path configured" },
        { "  file://  ", "image_unavailable: no image path configured" },
        // Protected places are refused, also behind a link.
        { "/etc/hostname", "file_unreadable: /etc/hostname (Path is in a protected location: /etc/hostname)" },
        { path("hostname.png"), "file_unreadable: " + path("hostname.png") + " (Path is in a protected location: /etc/hostname)" },
        { QDir::homePath() + "/.ssh/id_ed25519.png",
          "file_unreadable: " + QDir::homePath() + "/.ssh/id_ed25519.png (Path is in a protected location: "
              + SafePathResolver::resolveSymbolicLinks(QDir::homePath()) + "/.ssh/id_ed25519.png)" },
    };
    for (const auto& [input, message] : refused) {
        EXPECT_EQ(thrownText([&] { loadPromptImage(input); }), message) << input.toStdString();
        EXPECT_THROW(loadPromptImage(input), ImageReadFailure);
    }
}

TEST_F(PromptImageFiles, SizeLimitAtItsBoundary)
{
    // A real PNG padded out: the readers still know it by its header.
    QByteArray atLimit = encodedImage("png");
    atLimit.append(QByteArray(kMaxPromptImageBytes - atLimit.size(), '\0'));
    write("limit.png", atLimit);
    write("over.png", atLimit + '\0');

    const AIImage image = loadPromptImage(path("limit.png"));
    EXPECT_EQ(image.data.size(), kMaxPromptImageBytes);
    EXPECT_EQ(image.mediaType, "image/png");
    EXPECT_EQ(thrownText([&] { loadPromptImage(path("over.png")); }),
              "Image is too large (10485761 bytes, limit 10485760 bytes). Use a smaller image.");
    try {
        loadPromptImage(path("over.png"));
        ADD_FAILURE() << "no error";
    } catch (const AIExecutionError& error) {
        EXPECT_EQ(error, AIExecutionError::imageTooLarge(10485761, 10485760));
    }
}

TEST(PromptImages, NoticesAndPrivacyHint)
{
    EXPECT_EQ(imageCapNotice(25), "Capped vision images to 20 (had 25); 5 extra pages were not sent.");
    EXPECT_EQ(imageCapNotice(21), "Capped vision images to 20 (had 21); 1 extra page were not sent.");

    const std::tuple<std::optional<QString>, Payload, bool> notices[] = {
        { std::nullopt, Payload { { "filePath", text("/tmp/scan.HEIC") } }, true },
        { " \n", Payload { { "filePath", text("/tmp/scan.tif") } }, true },
        { "{{filePath}}", Payload { { "filePath", text("/tmp/scan.png") } }, false },
        { std::nullopt, Payload { { "filePath", text("/tmp/report.pdf") } }, false },
        { std::nullopt, Payload { { "filePath", PayloadValue::file("/tmp/a.jpeg") } }, true },
        { std::nullopt, Payload { { "filePath", PayloadValue::number(3) } }, false },
        { std::nullopt, Payload {}, false },
    };
    for (const auto& [field, payload, expected] : notices)
        EXPECT_EQ(noImageNoticeApplies(field, payload), expected) << field.value_or("<none>").toStdString();
    EXPECT_EQ(kNoImageNotice, QString::fromUtf8("No image sent \u2014 the Image field is empty. To have a vision model "
                                                "see {{filePath}}, pick it in the Image field."));

    AIProviderConfig local { QUuid::createUuid(), "Ollama", AIProviderType::ollama, "http://127.0.0.1:11434", std::nullopt, "llava", true };
    AIProviderConfig hosted { QUuid::createUuid(), "Work OpenAI", AIProviderType::openAI, "https://api.openai.com", "k", "gpt-4o", false };
    EXPECT_EQ(imagePrivacyHint(false, local), std::nullopt);
    EXPECT_EQ(imagePrivacyHint(false, std::nullopt), std::nullopt);
    EXPECT_EQ(imagePrivacyHint(true, std::nullopt), (ImagePrivacyHint { false, "Sends your image to the configured provider." }));
    EXPECT_EQ(imagePrivacyHint(true, local), (ImagePrivacyHint { true, "Runs on-device (image stays local)." }));
    EXPECT_EQ(imagePrivacyHint(true, hosted), (ImagePrivacyHint { false, "Sends your image to Work OpenAI." }));
    AIProviderConfig lan { QUuid::createUuid(), "Studio", AIProviderType::ollama, "http://studio.local:11434", std::nullopt, "llava", false };
    EXPECT_EQ(imagePrivacyHint(true, lan), (ImagePrivacyHint { false, "Sends your image to Studio on your local network." }));
}
