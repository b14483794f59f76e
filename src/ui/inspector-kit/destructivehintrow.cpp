#include "ui/inspector-kit/destructivehintrow.h"

#include "ui/common/destructivecolors.h"
#include "ui/inspector-kit/inspectorstyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

DestructiveHintRow::DestructiveHintRow(const DestructiveHint& hint, QWidget* parent) : QWidget(parent), m_hint(hint)
{
    setAccessibleName(accessibleLabel(hint));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(6);
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 2, 0, 0);
    iconColumn->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 9,
                                         [](const QPalette& p) { return DestructiveColor::red(p); }));
    iconColumn->addStretch(1);
    row->addLayout(iconColumn);
    auto* text = new ToneLabel(hint.copy, InspectorStyle::Tone::Primary, InspectorStyle::font(11));
    text->setWordWrap(true);
    row->addWidget(text, 1);
}

QString DestructiveHintRow::accessibleLabel(const DestructiveHint& hint)
{
    return tr("Destructive action") + QStringLiteral(" — ") + hint.copy;
}

void DestructiveHintRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 4, 4);
    painter.fillPath(path, DestructiveColor::fill(palette()));
    painter.setPen(QPen(DestructiveColor::stroke(palette()), 0.5));
    painter.drawPath(path);
}
