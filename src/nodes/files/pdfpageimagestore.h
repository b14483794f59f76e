#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

// Keeps rendered PDF page images as files for later nodes.
class PDFPageImageStoring {
public:
    virtual ~PDFPageImageStoring() = default;
    // Writes the PNG bytes as a new file; its path, or why it could not be written.
    virtual std::expected<QString, QString> store(const QByteArray& pngData, qint64 pageIndex) const = 0;
};

// Page images of this run of the application, in
// <private cache>/ferrowisps-pdf-pages/<run UUID>/page-<index>-<UUID>.png.
// The folders are private (0700) and made on the first store; the images stay
// until purgeAll(), which the application calls at start and at quit. Safe to
// use from several threads: every file has a fresh name.
class PDFPageImageStore final : public PDFPageImageStoring {
public:
    // `root`: the folder to keep the images in; empty for the run's own
    // folder below the private cache folder.
    explicit PDFPageImageStore(QString root = {});

    std::expected<QString, QString> store(const QByteArray& pngData, qint64 pageIndex) const override;

    const QString& sessionDir() const { return m_sessionDir; }

    // Removes the page images of every run, earlier ones included.
    static void purgeAll();

    static constexpr const char* kFolderName = "ferrowisps-pdf-pages";

private:
    QString m_sessionName;
    bool m_inPrivateCache;  // made and checked through privateScratchFolder()
    QString m_sessionDir;
};
