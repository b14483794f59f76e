#include "nodes/files/pdftextextracting.h"

#include "model/imagepathresolver.h"
#include "platform/loadablemodule.h"

#include <QFile>

QString PDFExtractError::description() const
{
    switch (kind) {
    case Kind::notPDF:
        return QStringLiteral("not_a_pdf: ") + path;
    case Kind::fileUnreadable:
        return QStringLiteral("file_unreadable: %1 (%2)").arg(path, reason);
    case Kind::corrupt:
        return QStringLiteral("pdf_corrupt: %1 could not be parsed").arg(path);
    case Kind::readerUnavailable:
        return QStringLiteral("pdf_reader_unavailable: %1 (%2)").arg(path, reason);
    case Kind::empty:
        break;
    }
    return QStringLiteral("pdf_unavailable: no file path configured");
}

std::expected<std::unique_ptr<PDFDocumentHandle>, PDFExtractError> SystemPDFTextExtractor::open(const QString& rawPath) const
{
    const QString path = ImagePathResolver::pathFromFileURL(rawPath);
    if (path.isEmpty())
        return std::unexpected(PDFExtractError{PDFExtractError::Kind::empty, {}, {}});
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (dot <= slash + 1 || path.mid(dot + 1).toLower() != QLatin1String("pdf"))
        return std::unexpected(PDFExtractError{PDFExtractError::Kind::notPDF, path, {}});
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(PDFExtractError{PDFExtractError::Kind::fileUnreadable, path, file.errorString()});
    file.close();
    static LoadableModule module(QStringLiteral("pdf"));
    const auto reader = loadedModule<PDFTextExtracting>(module);
    if (!reader) {
        return std::unexpected(PDFExtractError{PDFExtractError::Kind::readerUnavailable, path,
                                               QStringLiteral("the PDF reader is not available: ") + reader.error()});
    }
    return (*reader)->open(path);
}
