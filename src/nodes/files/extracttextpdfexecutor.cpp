#include "nodes/files/extracttextpdfexecutor.h"

#include "model/imagepathresolver.h"
#include "nodes/files/fileexecutorsupport.h"
#include "nodes/files/pagerangeparser.h"

using namespace filenode;

namespace {

struct ExtractedPage {
    qint64 index = 0;
    QString text;
    bool wasOCR = false;
    std::optional<QString> imagePath;
};

} // namespace

NodeOutput ExtractTextPDFExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    const QString outputKey = nodeconfig::text(node.config, QStringLiteral("outputKey")).value_or(QStringLiteral("text"));
    const QString path = ImagePathResolver::resolveImagePath(nodeconfig::text(node.config, QStringLiteral("filePath")), input);
    const auto failed = [&](const QString& error) {
        return NodeOutput::payload(input.merging(Payload{
            {outputKey, PayloadValue::string(QString())},
            {QStringLiteral("pages"), PayloadValue::array({})},
            {QStringLiteral("pageCount"), PayloadValue::number(0)},
            {QStringLiteral("success"), PayloadValue::boolean(false)},
            {QStringLiteral("error"), PayloadValue::string(error)},
        }));
    };

    const auto opened = m_extractor->open(path);
    if (!opened)
        return failed(opened.error().description());
    const PDFDocumentHandle& document = **opened;
    const qint64 pageCount = document.pageCount();
    const auto indices = PageRangeParser::parse(nodeconfig::text(node.config, QStringLiteral("pageRange")), pageCount);
    if (!indices)
        return failed(indices.error().description());
    const bool renderImages = nodeconfig::flag(node.config, QStringLiteral("renderPageImages")).value_or(false);

    const auto stored = [&](const std::optional<QByteArray>& png, qint64 index) -> std::optional<QString> {
        if (!renderImages || !png)
            return std::nullopt;
        const auto path = m_pageImageStore->store(*png, index);
        return path ? std::optional(*path) : std::nullopt;
    };

    QList<ExtractedPage> pages;
    for (const qint64 index : *indices) {
        ExtractedPage page{index, {}, false, std::nullopt};
        const std::optional<QString> layer = document.text(index);
        if (layer && !layer->trimmed().isEmpty()) {
            page.text = *layer;
            if (renderImages)
                page.imagePath = stored(document.pngData(index), index);
        } else if (const std::optional<QByteArray> png = document.pngData(index)) {
            page.imagePath = stored(png, index);
            page.wasOCR = true;
            if (const auto recognised = m_ocrService->recognizeText(*png, RecognitionLevel::accurate, true))
                page.text = recognised->text;
        }
        pages.append(page);
    }

    QStringList texts;
    PayloadList pageMaps;
    PayloadList images;
    QList<Payload> items;
    for (const ExtractedPage& page : pages) {
        texts.append(page.text);
        pageMaps.append(PayloadValue::json(PayloadMap{
            {QStringLiteral("index"), PayloadValue::number(double(page.index))},
            {QStringLiteral("text"), PayloadValue::string(page.text)},
            {QStringLiteral("wasOCR"), PayloadValue::boolean(page.wasOCR)},
        }));
        Payload item{
            {outputKey, PayloadValue::string(page.text)},
            {QStringLiteral("index"), PayloadValue::number(double(page.index))},
            {QStringLiteral("wasOCR"), PayloadValue::boolean(page.wasOCR)},
            {QStringLiteral("pageCount"), PayloadValue::number(double(pageCount))},
            {QStringLiteral("success"), PayloadValue::boolean(true)},
        };
        if (page.imagePath) {
            item.data.insert(QStringLiteral("image"), PayloadValue::file(*page.imagePath));
            images.append(PayloadValue::file(*page.imagePath));
        }
        items.append(item);
    }
    PayloadMap metadata;
    const QMap<QString, QString> attributes = document.documentAttributes();
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        metadata.insert(it.key(), PayloadValue::string(it.value()));
    Payload documentPayload{
        {outputKey, PayloadValue::string(texts.join(QStringLiteral("\n\n")))},
        {QStringLiteral("pages"), PayloadValue::array(pageMaps)},
        {QStringLiteral("pageCount"), PayloadValue::number(double(pageCount))},
        {QStringLiteral("metadata"), PayloadValue::json(metadata)},
        {QStringLiteral("success"), PayloadValue::boolean(true)},
    };
    if (renderImages)
        documentPayload.data.insert(QStringLiteral("pageImages"), PayloadValue::array(images));
    return NodeOutput::forEachWithScalar(items, QStringLiteral("outlet_document"), documentPayload, QStringLiteral("outlet_page"));
}
