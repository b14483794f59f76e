#include "nodes/files/extracttextocrexecutor.h"
#include "nodes/files/filetestkit.h"

#include "nodes/files/pdffixture.h"
#include "nodes/files/pdftextextracting.h"

#include <QBuffer>
#include <QImage>

namespace {

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A line of text rendered from a small PDF: drawing text with QPainter would
// need a GUI application for Qt's fonts.
QByteArray lineOfText(const QByteArray& text)
{
    QTemporaryDir dir;
    QFile file(dir.filePath("line.pdf"));
    file.open(QIODevice::WriteOnly);
    file.write(handMadePdf({{text, false, 420, 80, 36}}));
    file.close();
    const auto document = SystemPDFTextExtractor().open(file.fileName());
    return document ? (*document)->pngData(0).value_or(QByteArray()) : QByteArray();
}

class FakeProber final : public PermissionProber {
public:
    PermissionStatus status(PermissionKind kind) const override
    {
        asked.append(kind);
        return answer;
    }
    PermissionStatus answer = PermissionStatus::granted;
    mutable QList<PermissionKind> asked;
};

class FakeOCR final : public VisionOCRService {
public:
    std::expected<OCRResult, VisionOCRError> recognizeText(const QByteArray& data, RecognitionLevel level,
                                                           bool correction) const override
    {
        seen = data;
        seenLevel = level;
        seenCorrection = correction;
        return answer;
    }
    std::expected<OCRResult, VisionOCRError> answer = OCRResult{"one\ntwo\nthree", 0.75, 3, QString("eng")};
    mutable QByteArray seen;
    mutable RecognitionLevel seenLevel = RecognitionLevel::accurate;
    mutable bool seenCorrection = false;
};

class FakeLoader final : public PhotoOriginalLoading {
public:
    std::expected<QByteArray, PhotoOriginalError> loadOriginalImageData(const QString& id) const override
    {
        requested = id;
        return answer;
    }
    std::expected<QByteArray, PhotoOriginalError> answer = QByteArray("library bytes");
    mutable QString requested;
};

struct TextRecognition : FileFixture {
    std::shared_ptr<FakeProber> prober = std::make_shared<FakeProber>();
    std::shared_ptr<FakeOCR> ocr = std::make_shared<FakeOCR>();
    std::shared_ptr<FakeLoader> loader = std::make_shared<FakeLoader>();
    ExtractTextOCRExecutor executor{prober, ocr, loader};

    Payload run(const AnyCodable::Map& config, const Payload& input)
    {
        return outputPayload(executor.execute(fileNode("transformer.extract_text_ocr", config), input, context));
    }
};

} // namespace

TEST(SystemOCR, RecognisesARenderedLineOfText)
{
    const SystemVisionOCRService service;
    const auto result = service.recognizeText(lineOfText("HELLO WORLD 42"), RecognitionLevel::accurate, true);
    ASSERT_TRUE(result.has_value()) << result.error().text().toStdString();
    EXPECT_EQ(result->text, "HELLO WORLD 42");
    EXPECT_EQ(result->lineCount, 1);
    EXPECT_GT(result->confidence, 0.5);
    EXPECT_LE(result->confidence, 1.0);
    EXPECT_EQ(result->language, QString("eng"));
    const auto fast = service.recognizeText(lineOfText("HELLO WORLD 42"), RecognitionLevel::fast, false);
    ASSERT_TRUE(fast.has_value());
    EXPECT_EQ(fast->text, "HELLO WORLD 42");

    QImage blank(300, 100, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    const auto empty = service.recognizeText(pngOf(blank), RecognitionLevel::accurate, true);
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, (OCRResult{"", 0, 0, QString("eng")}));

    const auto notImage = service.recognizeText("not an image", RecognitionLevel::accurate, true);
    ASSERT_FALSE(notImage.has_value());
    EXPECT_EQ(notImage.error().text(), "invalidImageData");
}

TEST_F(TextRecognition, WritesTheResultUnderTheOutputKey)
{
    const QString image = write("shot.png", "file bytes");
    const Payload out = run({{"outputKey", AnyCodable("words")}, {"recognitionLevel", AnyCodable("FAST")},
                             {"usesLanguageCorrection", AnyCodable("false")}},
                            pathPayload(image));
    EXPECT_EQ(out.data.value("words"), PayloadValue::string("one\ntwo\nthree"));
    EXPECT_EQ(out.data.value("ocrConfidence"), PayloadValue::number(0.75));
    EXPECT_EQ(out.data.value("ocrLineCount"), PayloadValue::number(3));
    EXPECT_EQ(out.data.value("success"), PayloadValue::boolean(true));
    EXPECT_FALSE(out.data.contains("error"));
    EXPECT_EQ(ocr->seen, QByteArray("file bytes"));
    EXPECT_EQ(ocr->seenLevel, RecognitionLevel::fast);
    EXPECT_TRUE(ocr->seenCorrection); // the text "false" is no boolean
    EXPECT_EQ(prober->asked, QList<PermissionKind>{PermissionKind::photoLibrary});

    run({{"recognitionLevel", AnyCodable("fast ")}}, pathPayload(image));
    EXPECT_EQ(ocr->seenLevel, RecognitionLevel::accurate);
}

TEST_F(TextRecognition, EveryPermissionAnswer)
{
    const QString image = write("shot.png");
    struct Case { PermissionStatus answer; QString error; };
    const Case cases[] = {
        {PermissionStatus::denied, "permission_denied: photo_library"},
        {PermissionStatus::limited, "permission_limited: photo_library requires full access"},
        {PermissionStatus::notDetermined, {}},
        {PermissionStatus::granted, {}},
    };
    for (const Case& c : cases) {
        prober->answer = c.answer;
        const Payload out = run({}, pathPayload(image));
        EXPECT_EQ(out.data.value("success"), PayloadValue::boolean(c.error.isEmpty()));
        if (!c.error.isEmpty()) {
            EXPECT_EQ(out.data.value("error"), PayloadValue::string(c.error));
            EXPECT_EQ(out.data.value("extractedText"), PayloadValue::string(""));
        }
    }
}

TEST_F(TextRecognition, ThePhotoLibraryFallback)
{
    Payload withAsset = pathPayload(path("missing.png"));
    withAsset.data.insert("assetIdentifier", PayloadValue::string("ASSET-1"));
    Payload out = run({}, withAsset);
    EXPECT_EQ(out.data.value("success"), PayloadValue::boolean(true));
    EXPECT_EQ(loader->requested, "ASSET-1");
    EXPECT_EQ(ocr->seen, QByteArray("library bytes"));

    out = run({}, pathPayload(path("missing.png")));
    EXPECT_TRUE(out.data.value("error").text().startsWith("file_unreadable: " + path("missing.png") + " ("));
    EXPECT_FALSE(out.data.contains("transient"));

    struct Case { PhotoOriginalError error; QString text; bool transient; };
    const Case cases[] = {
        {{PhotoOriginalError::Kind::notLocallyAvailable, {}}, "image_unavailable: original not available locally (iCloud)", true},
        {{PhotoOriginalError::Kind::inCloudDownloadFailed, {}}, "image_unavailable: iCloud download failed", true},
        {{PhotoOriginalError::Kind::other, "library offline"}, "image_unavailable: library offline", false},
    };
    Payload assetOnly{{"assetIdentifier", PayloadValue::string("ASSET-2")}};
    for (const Case& c : cases) {
        loader->answer = std::unexpected(c.error);
        out = run({}, assetOnly);
        EXPECT_EQ(out.data.value("error"), PayloadValue::string(c.text));
        EXPECT_EQ(out.data.contains("transient"), c.transient);
    }

    out = run({}, Payload{});
    EXPECT_EQ(out.data.value("error"), PayloadValue::string("image_unavailable: original not available locally (iCloud)"));
    EXPECT_EQ(out.data.value("transient"), PayloadValue::boolean(true));

    ocr->answer = std::unexpected(VisionOCRError{VisionOCRError::Kind::invalidImageData, {}});
    out = run({}, pathPayload(write("text.png", "text")));
    EXPECT_EQ(out.data.value("error"), PayloadValue::string("ocr_failed: invalidImageData"));
}
