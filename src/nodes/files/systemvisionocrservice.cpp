#include "nodes/files/visionocrservice.h"

#include "platform/heifimage.h"
#include "platform/loadablemodule.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

QString VisionOCRError::text() const
{
    return kind == Kind::invalidImageData ? QStringLiteral("invalidImageData") : message;
}

namespace {

std::optional<QImage> ocrDecodedImage(const QByteArray& data)
{
    if (std::optional<QImage> heif = HeifImage::decodePrimary(data))
        return heif;
    QBuffer buffer;
    buffer.setData(data);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

// Transparent areas read as white paper, as a person sees them.
QImage ocrOnWhite(const QImage& image)
{
    QImage flat(image.size(), QImage::Format_RGB888);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

} // namespace

std::expected<OCRResult, VisionOCRError> SystemVisionOCRService::recognizeText(const QByteArray& imageData,
                                                                               RecognitionLevel level,
                                                                               bool usesLanguageCorrection) const
{
    const std::optional<QImage> decoded = ocrDecodedImage(imageData);
    if (!decoded)
        return std::unexpected(VisionOCRError{VisionOCRError::Kind::invalidImageData, {}});
    static LoadableModule module(QStringLiteral("ocr"));
    const auto recognizer = loadedModule<OCRModule>(module);
    if (!recognizer) {
        return std::unexpected(VisionOCRError{VisionOCRError::Kind::recognizerFailed,
                                              QStringLiteral("Text recognition is not available: ") + recognizer.error()});
    }
    return (*recognizer)->recognizeText(ocrOnWhite(*decoded), level, usesLanguageCorrection);
}
