#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <expected>
#include <optional>

// What text recognition found in one image.
struct OCRResult {
    QString text;                     // the lines, joined by line feeds
    double confidence = 0;            // mean line confidence, 0 to 1; 0 without lines
    qint64 lineCount = 0;
    std::optional<QString> language;  // the recognition language
    bool operator==(const OCRResult&) const = default;
};

struct VisionOCRError {
    enum class Kind {
        invalidImageData,  // the bytes hold no image that can be decoded
        recognizerFailed,  // the recogniser failed; `message` says how
    };
    Kind kind = Kind::invalidImageData;
    QString message;

    // "invalidImageData", or the recogniser's message.
    QString text() const;
    bool operator==(const VisionOCRError&) const = default;
};

enum class RecognitionLevel { accurate, fast };

// On-device text recognition. Blocks the calling (worker) thread while it
// works; safe to call from several threads at once. An image without text is
// no error: it gives empty text, confidence 0 and no lines.
class VisionOCRService {
public:
    virtual ~VisionOCRService() = default;
    virtual std::expected<OCRResult, VisionOCRError> recognizeText(const QByteArray& imageData, RecognitionLevel level,
                                                                   bool usesLanguageCorrection) const = 0;
};

// Over Tesseract with its English model: lines in reading order, each line's
// confidence scaled to 0–1. The fast level skips the pass for inverted text;
// without language correction the word lists are not loaded. Images are read
// by Qt's image readers, HEIF ones through libheif. Tesseract lives in the
// module "ocr" (platform/loadablemodule.h), loaded for the first decodable
// image; without it recognition fails with a message saying so.
class SystemVisionOCRService final : public VisionOCRService {
public:
    std::expected<OCRResult, VisionOCRError> recognizeText(const QByteArray& imageData, RecognitionLevel level,
                                                           bool usesLanguageCorrection) const override;

    static constexpr const char* kLanguage = "eng";
};

// What the module "ocr" hands out: recognition in an image already decoded
// and flattened onto white (Format_RGB888).
class OCRModule {
public:
    virtual std::expected<OCRResult, VisionOCRError> recognizeText(const QImage& image, RecognitionLevel level,
                                                                   bool usesLanguageCorrection) const = 0;

protected:
    ~OCRModule() = default;
};
