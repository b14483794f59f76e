#include "ui/canvas/cardfonts.h"

namespace {

QFont pinned(const QString& family, double pointSize, QFont::Weight weight)
{
    QFont font(family);
    // Card geometry is in canvas points, which the scene draws as pixels at
    // scale 1; fonts are measured at the 96 dots per inch Qt assumes.
    font.setPointSizeF(pointSize * 72.0 / 96.0);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

QFont cardFont(double pointSize, QFont::Weight weight)
{
    return pinned(QStringLiteral("DejaVu Sans"), pointSize, weight);
}

QFont cardMonospacedFont(double pointSize, QFont::Weight weight)
{
    QFont font = pinned(QStringLiteral("DejaVu Sans Mono"), pointSize, weight);
    font.setStyleHint(QFont::Monospace);
    return font;
}
