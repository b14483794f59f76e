#pragma once

#include <QFont>

// The canvas draws and measures its card texts in one pinned family (DejaVu,
// from fonts-dejavu-core), so a card is the same size on every desktop and in
// the offscreen tests. Sizes are in points, as the card geometry is.
QFont cardFont(double pointSize, QFont::Weight weight = QFont::Normal);
QFont cardMonospacedFont(double pointSize, QFont::Weight weight = QFont::Normal);
