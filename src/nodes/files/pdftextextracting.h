#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

struct PDFExtractError {
    enum class Kind { notPDF, fileUnreadable, corrupt, empty, readerUnavailable };
    Kind kind = Kind::empty;
    QString path;
    QString reason;   // fileUnreadable and readerUnavailable only

    // "not_a_pdf: …", "file_unreadable: … (…)", "pdf_corrupt: … could not be
    // parsed", "pdf_unavailable: no file path configured",
    // "pdf_reader_unavailable: … (…)".
    QString description() const;
    bool operator==(const PDFExtractError&) const = default;
};

// One open PDF document. Used by one thread at a time.
class PDFDocumentHandle {
public:
    virtual ~PDFDocumentHandle() = default;
    virtual qint64 pageCount() const = 0;
    // The document's information attributes (Title, Author, …) as text.
    virtual QMap<QString, QString> documentAttributes() const = 0;
    // The page's text layer (empty when it has none); none for a page that does not exist.
    virtual std::optional<QString> text(qint64 page) const = 0;
    // The page's media box rendered at 200 pixels per inch on white, as PNG;
    // none when it cannot be rendered (or would be too large to).
    virtual std::optional<QByteArray> pngData(qint64 page) const = 0;
};

class PDFTextExtracting {
public:
    virtual ~PDFTextExtracting() = default;
    virtual std::expected<std::unique_ptr<PDFDocumentHandle>, PDFExtractError> open(const QString& path) const = 0;
};

// Over Poppler, in the module "pdf" (platform/loadablemodule.h) loaded when
// the first readable PDF file is opened; without the module that fails with
// readerUnavailable. The module hands out a PDFTextExtracting that opens a
// path already resolved and checked here.
class SystemPDFTextExtractor final : public PDFTextExtracting {
public:
    std::expected<std::unique_ptr<PDFDocumentHandle>, PDFExtractError> open(const QString& path) const override;

    static constexpr double kRenderDotsPerInch = 200;
    // A page whose rendering would take more pixels than this gives no image
    // rather than exhaust memory.
    static constexpr double kPixelBudget = 100e6;
};
