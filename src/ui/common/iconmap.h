#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// System symbol names ("doc.on.doc", "arrow.up.circle.fill", the catalogue's
// node icons) stay names in the model; the interface draws each with a bundled
// SVG from one open icon set. An unknown name gets a neutral fallback icon.

// The bundled SVG's resource path for a symbol (":/icons/lucide/copy.svg"),
// or empty when the symbol has no mapping.
QString iconResourceForSymbol(const QString& symbol);

// The symbol drawn in `color` (the set's strokes use the current colour), as
// an icon with pixmaps for the usual sizes.
QIcon symbolIcon(const QString& symbol, const QColor& color);
// The same, drawn in `selectedColor` where its row is selected (on the
// highlight).
QIcon symbolIcon(const QString& symbol, const QColor& color, const QColor& selectedColor);
QPixmap symbolPixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio = 1.0);
