#pragma once

#include <QString>

// The desktop clipboard as the views that copy text use it: they write plain
// text and read it back to know it arrived. Tests pass a fake.
class ClipboardWriter {
public:
    virtual ~ClipboardWriter() = default;
    virtual void writeText(const QString& text) = 0;
    virtual QString readText() const = 0;
    // A secret (an access token): the same text, marked so that clipboard
    // managers keep no history of it.
    virtual void writeSecretText(const QString& text) { writeText(text); }
};

// QGuiApplication::clipboard(): the desktop's clipboard.
class SystemClipboardWriter final : public ClipboardWriter {
public:
    void writeText(const QString& text) override;
    QString readText() const override;
    void writeSecretText(const QString& text) override;
};
