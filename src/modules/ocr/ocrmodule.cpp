// The module "ocr": text recognition over Tesseract.
#include "nodes/files/visionocrservice.h"

#include <QStringList>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

class TesseractModule final : public OCRModule {
public:
    std::expected<OCRResult, VisionOCRError> recognizeText(const QImage& image, RecognitionLevel level,
                                                           bool usesLanguageCorrection) const override;
};

} // namespace

extern "C" Q_DECL_EXPORT const void* ferrowisps_module_entry()
{
    static const TesseractModule module;
    return static_cast<const OCRModule*>(&module);
}

std::expected<OCRResult, VisionOCRError> TesseractModule::recognizeText(const QImage& image, RecognitionLevel level,
                                                                        bool usesLanguageCorrection) const
{
    tesseract::TessBaseAPI api;
    std::vector<std::string> names;
    std::vector<std::string> values;
    if (!usesLanguageCorrection) {
        names = {"load_system_dawg", "load_freq_dawg"};
        values = {"0", "0"};
    }
    if (api.Init(nullptr, SystemVisionOCRService::kLanguage, tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false) != 0)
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
    result.language = QString::fromLatin1(SystemVisionOCRService::kLanguage);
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
