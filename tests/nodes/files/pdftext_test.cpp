#include "nodes/files/extracttextpdfexecutor.h"
#include "nodes/files/pagerangeparser.h"
#include "nodes/files/filetestkit.h"
#include "platform/privatescratchfolder.h"
#include "nodes/files/pdffixture.h"

#include <QImage>

namespace {

void writePdf(const QString& path, const QList<PdfPage>& pages, const QByteArray& title = {})
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(handMadePdf(pages, title));
}

class FakeOCR final : public VisionOCRService {
public:
    std::expected<OCRResult, VisionOCRError> recognizeText(const QByteArray& data, RecognitionLevel, bool) const override
    {
        ++calls;
        if (!data.startsWith("\x89PNG"))
            return std::unexpected(VisionOCRError{VisionOCRError::Kind::invalidImageData, {}});
        return answer;
    }
    std::expected<OCRResult, VisionOCRError> answer = OCRResult{"scanned words", 0.9, 1, QString("eng")};
    mutable int calls = 0;
};

struct PdfText : FileFixture {
    std::shared_ptr<FakeOCR> ocr = std::make_shared<FakeOCR>();
    std::shared_ptr<PDFPageImageStore> store = std::make_shared<PDFPageImageStore>(path("images"));
    ExtractTextPDFExecutor executor{std::make_shared<SystemPDFTextExtractor>(), ocr, store};

    NodeOutput run(const AnyCodable::Map& config, const Payload& input)
    {
        return executor.execute(fileNode("transformer.extract_text_pdf", config), input, context);
    }
};

} // namespace

TEST(PageRanges, TheGrammar)
{
    struct Case { std::optional<QString> range; qint64 pages; QList<qint64> indices; std::optional<PageRangeParser::RangeError::Kind> error; };
    using K = PageRangeParser::RangeError::Kind;
    const Case cases[] = {
        {std::nullopt, 3, {0, 1, 2}, {}},
        {"  ", 2, {0, 1}, {}},
        {"3,1-3", 5, {2, 0, 1}, {}},
        {"2-2", 5, {1}, {}},
        {"1 - 2", 5, {0, 1}, {}},
        {"+2", 5, {1}, {}},
        {" 1 ,, 2 ", 5, {0, 1}, {}},
        {"2,4,6", 5, {}, K::outOfBounds},
        {"0", 5, {}, K::malformed},
        {"5-3", 5, {}, K::malformed},
        {"1-", 5, {}, K::malformed},
        {"-2", 5, {}, K::malformed},
        {"a", 5, {}, K::malformed},
        {"1.5", 5, {}, K::malformed},
        {" , ", 5, {}, K::malformed},
        {"3-1-5", 5, {}, K::malformed},
        {"1 2", 5, {}, K::malformed},
        {std::nullopt, 0, {}, {}},
        {"1", 0, {}, K::outOfBounds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range.value_or("<none>").toStdString());
        const auto parsed = PageRangeParser::parse(c.range, c.pages);
        if (c.error) {
            ASSERT_FALSE(parsed.has_value());
            EXPECT_EQ(parsed.error().kind, *c.error);
        } else {
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(*parsed, c.indices);
        }
    }
    EXPECT_EQ(PageRangeParser::parse(" , ", 5).error().description(),
              "invalid_page_range: ',' is not a valid range (use e.g. \"1-5\" or \"2,4,6\")");
    EXPECT_EQ(PageRangeParser::parse("2,4,6", 5).error().description(),
              "invalid_page_range: '2,4,6' is outside the document's 5 page(s)");
}

TEST_F(PdfText, TextPagesAScannedPageAndTheOutlets)
{
    writePdf(path("doc.pdf"), {{"First page"}, {{}, true}, {"Third page"}}, "Quarterly");
    Payload input = pathPayload(path("doc.pdf"));
    input.data.insert("carried", PayloadValue::string("no"));
    const NodeOutput output = run({}, input);
    const auto* both = output.as<NodeOutput::ForEachWithScalar>();
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->scalarOutlet, "outlet_document");
    EXPECT_EQ(both->loopOutlet, "outlet_page");
    const Payload& document = both->scalarPayload;
    EXPECT_EQ(document.data.value("pageCount"), PayloadValue::number(3));
    EXPECT_EQ(document.data.value("success"), PayloadValue::boolean(true));
    EXPECT_FALSE(document.data.contains("carried"));
    EXPECT_FALSE(document.data.contains("pageImages"));
    EXPECT_EQ(document.data.value("metadata").jsonData().value("Title"), PayloadValue::string("Quarterly"));
    ASSERT_EQ(both->items.size(), 3);
    EXPECT_TRUE(both->items[0].data.value("text").text().contains("First page"));
    EXPECT_EQ(both->items[1].data.value("text"), PayloadValue::string("scanned words"));
    EXPECT_EQ(both->items[1].data.value("wasOCR"), PayloadValue::boolean(true));
    EXPECT_EQ(both->items[2].data.value("wasOCR"), PayloadValue::boolean(false));
    EXPECT_EQ(both->items[2].data.value("index"), PayloadValue::number(2));
    EXPECT_FALSE(both->items[0].data.contains("carried"));
    EXPECT_EQ(ocr->calls, 1);
    QStringList texts;
    for (const Payload& page : both->items)
        texts << page.data.value("text").text();
    EXPECT_EQ(document.data.value("text"), PayloadValue::string(texts.join("\n\n")));
    EXPECT_EQ(document.data.value("pages").arrayData().size(), 3);

    // A failed recognition still counts as OCR, with empty text.
    ocr->answer = std::unexpected(VisionOCRError{VisionOCRError::Kind::recognizerFailed, "boom"});
    const NodeOutput second = run({{"pageRange", AnyCodable("2")}, {"outputKey", AnyCodable("body")}}, input);
    const auto* one = second.as<NodeOutput::ForEachWithScalar>();
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->items.size(), 1);
    EXPECT_EQ(one->items[0].data.value("body"), PayloadValue::string(""));
    EXPECT_EQ(one->items[0].data.value("wasOCR"), PayloadValue::boolean(true));
}

TEST_F(PdfText, PageImagesAreKeptPerRun)
{
    writePdf(path("doc.pdf"), {{"One", false, 297.64, 419.53}, {"Two", false, 297.64, 419.53}});
    for (int round = 0; round < 2; ++round) {
        const NodeOutput output = run({{"renderPageImages", true}}, pathPayload(path("doc.pdf")));
        const auto* both = output.as<NodeOutput::ForEachWithScalar>();
        ASSERT_NE(both, nullptr);
        PayloadList images;
        for (const Payload& page : both->items) {
            const QString image = page.data.value("image").text();
            EXPECT_TRUE(QImage(image).width() > 0) << image.toStdString();
            EXPECT_TRUE(QFileInfo(image).fileName().startsWith(QStringLiteral("page-%1-").arg(page.data.value("index").numberData())));
            images.append(PayloadValue::file(image));
        }
        EXPECT_EQ(both->scalarPayload.data.value("pageImages"), PayloadValue::array(images));
    }
    EXPECT_EQ(QDir(store->sessionDir()).entryList(QDir::Files).size(), 4);
    // A page of A6 at 200 dpi.
    const QImage page(QDir(store->sessionDir()).filePath(QDir(store->sessionDir()).entryList(QDir::Files).first()));
    EXPECT_NEAR(page.width(), 105 / 25.4 * 200, 3);
    EXPECT_EQ(page.pixel(0, 0), qRgb(255, 255, 255));
}

TEST_F(PdfText, Failures)
{
    writePdf(path("five.pdf"), {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}});
    write("broken.pdf", "%PDF-1.4 nothing else");
    write("caps.PDF", "not really");
    struct Case { QString path; AnyCodable::Map config; QString error; };
    const Case cases[] = {
        {{}, {}, "pdf_unavailable: no file path configured"},
        {path("notes.txt"), {}, "not_a_pdf: " + path("notes.txt")},
        {path("broken.pdf"), {}, "pdf_corrupt: " + path("broken.pdf") + " could not be parsed"},
        {path("caps.PDF"), {}, "pdf_corrupt: " + path("caps.PDF") + " could not be parsed"},
        {path("five.pdf"), {{"pageRange", AnyCodable("2,4,6")}}, "invalid_page_range: '2,4,6' is outside the document's 5 page(s)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        Payload input = c.path.isEmpty() ? Payload{} : pathPayload(c.path);
        input.data.insert("carried", PayloadValue::string("yes"));
        const NodeOutput output = run(c.config, input);
        const Payload* failure = output.as<Payload>();
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->data.value("error"), PayloadValue::string(c.error));
        EXPECT_EQ(failure->data.value("success"), PayloadValue::boolean(false));
        EXPECT_EQ(failure->data.value("text"), PayloadValue::string(""));
        EXPECT_EQ(failure->data.value("carried"), PayloadValue::string("yes"));
    }
    const Payload missing = outputPayload(run({}, pathPayload(path("missing.pdf"))));
    EXPECT_TRUE(missing.data.value("error").text().startsWith("file_unreadable: " + path("missing.pdf") + " ("));
}

TEST_F(PdfText, AnOversizedPageGivesNoImage)
{
    writePdf(path("huge.pdf"), {{"big", false, 5000, 5000}});
    const auto document = SystemPDFTextExtractor().open(path("huge.pdf"));
    ASSERT_TRUE(document.has_value());
    EXPECT_FALSE((*document)->pngData(0).has_value());
    EXPECT_FALSE((*document)->pngData(1).has_value());
    EXPECT_FALSE((*document)->text(-1).has_value());
}

TEST(PdfPageImages, PurgeRemovesEveryRunsImages)
{
    PDFPageImageStore store;
    const auto first = store.store("\x89PNG", 0);
    ASSERT_TRUE(first.has_value()) << first.error().toStdString();
    EXPECT_TRUE(first->startsWith(userCacheDirectory() + "/ferrowisps-pdf-pages/"));
    EXPECT_EQ(QFileInfo(QFileInfo(*first).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    const auto second = PDFPageImageStore().store("\x89PNG", 3);
    ASSERT_TRUE(second.has_value());
    PDFPageImageStore::purgeAll();
    EXPECT_FALSE(QFileInfo::exists(*first));
    EXPECT_FALSE(QFileInfo::exists(*second));
    EXPECT_FALSE(QFileInfo::exists(userCacheDirectory() + "/ferrowisps-pdf-pages"));
}
