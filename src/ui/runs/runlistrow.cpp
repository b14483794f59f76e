#include "ui/runs/runlistrow.h"

#include "catalog/nodetypedefinition.h"
#include "ui/common/devicepixels.h"
#include "ui/common/focusring.h"
#include "ui/common/iconmap.h"
#include "ui/runs-model/relativetime.h"
#include "ui/runs-model/runstatus.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QFont sized(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

double secondsAgo(const ExecutionRun& run, const QDateTime& now)
{
    return double(run.startTime.msecsTo(now)) / 1000.0;
}

}  // namespace

double RunListRow::refreshPeriod(const QDateTime& now) const
{
    return relativeTimeRefreshPeriod(secondsAgo(run, now));
}

void RunListRow::paint(QPainter& painter, const QRect& rect, const QPalette& palette, const QDateTime& now) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The selection's tint fills the same rounded shape the focus ring
    // draws, on whole device pixels.
    const QRectF shape = DevicePixels::snapped(painter, QRectF(rect).adjusted(2, 1, -2, -1));
    if (isSelected) {
        QColor tint = palette.color(QPalette::Highlight);
        tint.setAlphaF(0.15f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(shape, 6, 6);
    }
    const RunStatusLook look = runStatusLook(run.status);
    const QColor statusColor = standardColor(look.colorName);
    const QRect inner = rect.adjusted(12, 8, -12, -8);

    painter.setPen(Qt::NoPen);
    painter.setBrush(statusColor);
    painter.drawEllipse(QRectF(inner.left(), inner.top() + 4, 8, 8));

    const QFont base = painter.font();
    const QFont relativeFont = sized(base, 11);
    const QString relative = relativeTimeLabel(secondsAgo(run, now));
    const int relativeWidth = QFontMetrics(relativeFont).horizontalAdvance(relative);
    const int textLeft = inner.left() + 16;
    const int textRight = inner.right() - relativeWidth - 8;

    const QFont startFont = sized(base, 12, QFont::Medium);
    const QFontMetrics startMetrics(startFont);
    const QFont badgeFont = sized(base, 9, QFont::DemiBold);
    const QFontMetrics badgeMetrics(badgeFont);
    const QString word = QStringLiteral("Subflow");
    const int badgeWidth = 6 + 8 + 3 + badgeMetrics.horizontalAdvance(word) + 6;
    // The badge keeps its room before the relative time: the start text is
    // elided first, and the badge goes only when not even it fits.
    const int available = std::max(0, textRight - textLeft);
    const bool showsBadge = isSubflowRun(run) && available >= badgeWidth + 6;
    painter.setFont(startFont);
    painter.setPen(palette.color(QPalette::Text));
    const QString start = startMetrics.elidedText(runStartText(run.startTime), Qt::ElideRight,
                                                  showsBadge ? available - badgeWidth - 6 : available);
    painter.drawText(QPoint(textLeft, inner.top() + startMetrics.ascent()), start);

    if (showsBadge) {
        const QColor action = nodeCategoryColor(NodeCategory::Action);
        const QRectF badge(textLeft + startMetrics.horizontalAdvance(start) + 6,
                           inner.top() + (startMetrics.height() - badgeMetrics.height() - 4) / 2.0, badgeWidth,
                           badgeMetrics.height() + 4);
        QColor fill = action;
        fill.setAlphaF(0.15f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        painter.drawPixmap(QPointF(badge.left() + 6, badge.center().y() - 4),
                           symbolPixmap(QStringLiteral("play.rectangle.on.rectangle"), action, 8));
        painter.setFont(badgeFont);
        painter.setPen(action);
        painter.drawText(QPointF(badge.left() + 6 + 8 + 3, badge.top() + 2 + badgeMetrics.ascent()), word);
    }

    const QFont wordFont = sized(base, 11);
    painter.setFont(wordFont);
    painter.setPen(statusColor);
    painter.drawText(QPoint(textLeft, inner.top() + startMetrics.height() + 2 + QFontMetrics(wordFont).ascent()),
                     look.word);

    painter.setFont(relativeFont);
    painter.setPen(palette.color(QPalette::PlaceholderText));
    painter.drawText(QPoint(inner.right() - relativeWidth, inner.top() + 2 + QFontMetrics(relativeFont).ascent()),
                     relative);
    if (hasFocus)
        paintFocusRing(painter, shape, 6, palette);
    painter.restore();
}
