#include "nodes/files/visionocrservice.h"

#include "platform/heifimage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <vector>

QString VisionOCRError::text() const
{
    return kind == Kind::invalidImageData ? QStringLiteral("invalidImageData") : message;
}

namespace {

std::optional<QImage> decodedImage(const QByteArray& data)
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
QImage onWhite(const QImage& image)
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
    const std::optional<QImage> decoded = decodedImage(imageData);
    if (!decoded)
        return std::unexpected(VisionOCRError{VisionOCRError::Kind::invalidImageData, {}});
    const QImage image = onWhite(*decoded);

    tesseract::TessBaseAPI api;
    std::vector<std::string> names;
    std::vector<std::string> values;
    if (!usesLanguageCorrection) {
        names = {"load_system_dawg", "load_freq_dawg"};
        values = {"0", "0"};
    }
    if (api.Init(nullptr, kLanguage, tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false) != 0)
        return std::unexpected(VisionOCRError{VisionOCRError::Kind::recognizerFailed,
                                              QStringLiteral("The text recognition model could not be loaded")});
    api.SetVariable("debug_file", "/dev/null");
    if (level == RecognitionLevel::fast)
        api.SetVariable("tessedit_do_invert", "0");
    api.SetPageSegMode(tesseract::PSM_AUTO);
    api.SetImage(image.constBits(), image.width(), image.height(), 3, int(image.bytesPerLine()));
    api.SetSourceResolution(300);
    if (api.Recognize(nullptr) != 0)
        return std::unexpected(VisionOCRError{VisionOCRError::Kind::recognizerFailed, QStringLiteral("Text recognition failed")});

    OCRResult result;
    result.language = QString::fromLatin1(kLanguage);
    QStringList lines;
    double confidenceSum = 0;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (it) {
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
            if (!text)
                continue;
            const QString line = QString::fromUtf8(text.get()).trimmed();
            if (line.isEmpty())
                continue;
            lines.append(line);
            confidenceSum += std::clamp(double(it->Confidence(tesseract::RIL_TEXTLINE)) / 100.0, 0.0, 1.0);
        } while (it->Next(tesseract::RIL_TEXTLINE));
    }
    result.text = lines.join(QLatin1Char('\n'));
    result.lineCount = lines.size();
    result.confidence = lines.isEmpty() ? 0 : confidenceSum / double(lines.size());
    api.End();
    return result;
}
