#include "nodes/system/clipboardwriting.h"

#include "engine/workerpool.h"
#include "platform/mainthreadcall.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <QUrl>

#include <functional>

namespace {

Q_LOGGING_CATEGORY(lcClipboard, "com.ferrowisps.app.clipboard")

// Hands the data to the clipboard on the main thread. The clipboard took it
// when it serves this very data afterwards (it owns the selection).
bool setClipboard(const std::function<QMimeData*()>& make)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        qCWarning(lcClipboard) << "Nothing copied: the application runs without a graphical session";
        return false;
    }
    bool taken = false;
    WorkerPool::blocking([&] {
        return runOnMainThread([&] {
            QClipboard* clipboard = QGuiApplication::clipboard();
            if (!clipboard)
                return;
            QMimeData* data = make();
            clipboard->setMimeData(data, QClipboard::Clipboard);
            taken = clipboard->mimeData(QClipboard::Clipboard) == data;
        });
    });
    return taken;
}

} // namespace

bool SystemClipboard::writeText(const QString& text)
{
    return setClipboard([&] {
        auto* data = new QMimeData;
        data->setText(text);
        return data;
    });
}

bool SystemClipboard::writeImage(const QImage& image)
{
    return setClipboard([&] {
        auto* data = new QMimeData;
        data->setImageData(image);
        return data;
    });
}

bool SystemClipboard::writeFile(const QString& path)
{
    return setClipboard([&] {
        auto* data = new QMimeData;
        const QUrl url = QUrl::fromLocalFile(path);
        data->setUrls({ url });
        data->setData(QStringLiteral("x-special/gnome-copied-files"),
                      QByteArrayLiteral("copy\n") + url.toEncoded());
        return data;
    });
}
