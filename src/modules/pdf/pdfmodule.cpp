// The module "pdf": PDF documents over Poppler.
#include "nodes/files/pdftextextracting.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QImageWriter>

#include <poppler-qt6.h>

#include <cmath>
#include <mutex>

namespace {

class PopplerDocumentHandle final : public PDFDocumentHandle {
public:
    explicit PopplerDocumentHandle(std::unique_ptr<Poppler::Document> document) : m_document(std::move(document))
    {
        m_document->setRenderHint(Poppler::Document::Antialiasing);
        m_document->setRenderHint(Poppler::Document::TextAntialiasing);
        m_document->setPaperColor(Qt::white);
    }

    qint64 pageCount() const override { return m_document->numPages(); }

    QMap<QString, QString> documentAttributes() const override
    {
        QMap<QString, QString> attributes;
        for (const QString& key : m_document->infoKeys()) {
            const QDateTime date = m_document->date(key);
            attributes.insert(key, date.isValid() ? date.toString(Qt::ISODate) : m_document->info(key));
        }
        return attributes;
    }

    std::optional<QString> text(qint64 index) const override
    {
        if (index < 0 || index >= pageCount())
            return std::nullopt;
        const std::unique_ptr<Poppler::Page> page = m_document->page(int(index));
        if (!page)
            return std::nullopt;
        return page->text(QRectF());
    }

    std::optional<QByteArray> pngData(qint64 index) const override
    {
        if (index < 0 || index >= pageCount())
            return std::nullopt;
        const std::unique_ptr<Poppler::Page> page = m_document->page(int(index));
        if (!page)
            return std::nullopt;
        const QSizeF points = page->pageSizeF();
        if (!(points.width() > 0) || !(points.height() > 0))
            return std::nullopt;
        const double scale = SystemPDFTextExtractor::kRenderDotsPerInch / 72.0;
        const double width = std::round(points.width() * scale);
        const double height = std::round(points.height() * scale);
        if (width < 1 || height < 1 || width * height > SystemPDFTextExtractor::kPixelBudget)
            return std::nullopt;
        QImage image = page->renderToImage(SystemPDFTextExtractor::kRenderDotsPerInch, SystemPDFTextExtractor::kRenderDotsPerInch);
        if (image.isNull())
            return std::nullopt;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            return std::nullopt;
        return png;
    }

private:
    std::unique_ptr<Poppler::Document> m_document;
};

// Poppler reports every oddity of a damaged file on standard error; the node
// reports what matters itself.
void silencePoppler()
{
    static std::once_flag once;
    std::call_once(once, [] { Poppler::setDebugErrorFunction([](const QString&, const QVariant&) {}, QVariant()); });
}

// Opens a path the application resolved and found readable.
class PopplerModule final : public PDFTextExtracting {
public:
    std::expected<std::unique_ptr<PDFDocumentHandle>, PDFExtractError> open(const QString& path) const override
    {
        silencePoppler();
        std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
        if (!document || document->isLocked())
            return std::unexpected(PDFExtractError{PDFExtractError::Kind::corrupt, path, {}});
        return std::make_unique<PopplerDocumentHandle>(std::move(document));
    }
};

} // namespace

extern "C" Q_DECL_EXPORT const void* ferrowisps_module_entry()
{
    static const PopplerModule module;
    return static_cast<const PDFTextExtracting*>(&module);
}
