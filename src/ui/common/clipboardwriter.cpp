#include "ui/common/clipboardwriter.h"

#include <QClipboard>
#include <QGuiApplication>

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
