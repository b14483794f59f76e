#pragma once

#include "ai/aichat.h"
#include "ai/aiproviderconfig.h"
#include "model/imagepathresolver.h"
#include "model/payload.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

// The images of the AI prompt node: which files its Image field names, how
// they are read for a vision request, and the texts about them that the run
// log and the node inspector show.

inline constexpr int kMaxPromptImages = 20;
inline constexpr qint64 kMaxPromptImageBytes = 10'485'760;

// ImageReadError thrown: the node fails with its description.
class ImageReadFailure : public std::exception {
public:
    explicit ImageReadFailure(ImageReadError error)
        : m_error(std::move(error)), m_what(m_error.description().toUtf8()) { }
    const ImageReadError& error() const { return m_error; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    ImageReadError m_error;
    QByteArray m_what;
};

// The payload key that the Image field names when it holds a bare word
// ("pages") or one placeholder ("{{ pages }}"); none for a path, a file name
// with an extension or a text with more than one placeholder.
std::optional<QString> imageFieldVariableName(const std::optional<QString>& field);

// The image paths the field stands for, in order: each element of the payload
// list the field names, or else the field itself, resolved against the payload
// (placeholders filled, "file:" URLs turned into paths). Elements and fields
// that resolve to nothing are dropped; an empty field gives no paths.
QStringList imagePaths(const std::optional<QString>& imagePath, const Payload& payload);

// Reads one image for a vision request: JPEG, PNG, WebP and GIF as they are,
// other images re-encoded as JPEG. Throws ImageReadFailure when the path is
// empty, in a protected location, unreadable, or not an image at all, and
// AIExecutionError::imageTooLarge above kMaxPromptImageBytes.
AIImage loadPromptImage(const QString& path);

// The run-log line for more than kMaxPromptImages paths.
QString imageCapNotice(qsizetype total);

// Whether to tell the user that no image went out although the payload's
// "filePath" names an image file: the Image field is empty and that path has
// an image extension.
bool noImageNoticeApplies(const std::optional<QString>& imagePath, const Payload& payload);
extern const QString kNoImageNotice;

// The line under the Image field in the inspector: whether the image stays on
// this machine. None when the node sends no image.
struct ImagePrivacyHint {
    bool isLocal = false;
    QString text;
    bool operator==(const ImagePrivacyHint&) const = default;
};
std::optional<ImagePrivacyHint> imagePrivacyHint(bool hasImage, const std::optional<AIProviderConfig>& provider);
