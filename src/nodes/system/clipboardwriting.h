#pragma once

#include <QImage>
#include <QString>

// The desktop clipboard as the copy node writes it. Each call replaces the
// clipboard's content and answers whether the clipboard took it.
class ClipboardWriting {
public:
    virtual ~ClipboardWriting() = default;
    virtual bool writeText(const QString& text) = 0;
    virtual bool writeImage(const QImage& image) = 0;
    // A file or folder reference: text/uri-list, plus the file managers'
    // x-special/gnome-copied-files, so a paste in a file manager copies it.
    virtual bool writeFile(const QString& path) = 0;
};

// QClipboard of the running graphical application, written on the main
// thread. Without a graphical session nothing is written.
class SystemClipboard final : public ClipboardWriting {
public:
    bool writeText(const QString& text) override;
    bool writeImage(const QImage& image) override;
    bool writeFile(const QString& path) override;
};
