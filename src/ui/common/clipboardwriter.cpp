#include "ui/common/clipboardwriter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

void SystemClipboardWriter::writeText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

QString SystemClipboardWriter::readText() const
{
    return QGuiApplication::clipboard()->text();
}

void SystemClipboardWriter::writeSecretText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(text);
    // KDE's and other clipboard managers skip items carrying this hint.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    clipboard->setMimeData(data);
}
