#include "ui/common/iconmap.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace {

// Symbol name → icon file name (without ".svg") of the bundled set.
const QHash<QString, QString>& symbolTable()
{
    static const QHash<QString, QString> table = {
#include "ui/common/iconmaptable.inc"
    };
    return table;
}

const QString fallbackIcon = QStringLiteral("circle-dot");

}  // namespace

QString iconResourceForSymbol(const QString& symbol)
{
    const auto it = symbolTable().constFind(symbol);
    if (it == symbolTable().constEnd())
        return {};
    return QStringLiteral(":/icons/lucide/%1.svg").arg(*it);
}

QPixmap symbolPixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio)
{
    // The same symbol in the same colour and size is drawn once: lists built
    // again (a search, a new appearance) reuse what is already drawn.
    const QString key = QStringLiteral("symbol:%1:%2:%3:%4")
                            .arg(symbol)
                            .arg(color.rgba(), 8, 16, QLatin1Char('0'))
                            .arg(size)
                            .arg(devicePixelRatio);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QString path = iconResourceForSymbol(symbol);
    if (path.isEmpty())
        path = QStringLiteral(":/icons/lucide/%1.svg").arg(fallbackIcon);
    QFile file(path);
    QByteArray svg;
    if (file.open(QIODevice::ReadOnly))
        svg = file.readAll();
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&pixmap);
    painter.setOpacity(color.alphaF());
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon symbolIcon(const QString& symbol, const QColor& color)
{
    QIcon icon;
    for (int size : {12, 16, 24, 32, 48})
        icon.addPixmap(symbolPixmap(symbol, color, size));
    icon.addPixmap(symbolPixmap(symbol, color, 16, 2.0));
    return icon;
}

QIcon symbolIcon(const QString& symbol, const QColor& color, const QColor& selectedColor)
{
    QIcon icon = symbolIcon(symbol, color);
    for (int size : {12, 16, 24, 32, 48})
        icon.addPixmap(symbolPixmap(symbol, selectedColor, size), QIcon::Selected);
    icon.addPixmap(symbolPixmap(symbol, selectedColor, 16, 2.0), QIcon::Selected);
    return icon;
}
