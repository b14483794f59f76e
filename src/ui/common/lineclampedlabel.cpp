#include "ui/common/lineclampedlabel.h"

#include "ui/common/plaintooltip.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>
#include <climits>

namespace {

// A laid-out line without the blanks and the line break it ends with.
QString withoutTrailingBreak(QString line)
{
    while (!line.isEmpty() && (line.back() == QChar::LineSeparator || line.back().isSpace()))
        line.chop(1);
    return line;
}

}  // namespace

LineClampedLabel::LineClampedLabel(int maxLines, QWidget* parent) : QLabel(parent), m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LineClampedLabel::setFullText(const QString& text)
{
    if (text == m_full)
        return;
    m_full = text;
    refit();
    updateGeometry();
}

LineClampedLabel::Lines LineClampedLabel::linesFor(int width) const
{
    Lines result;
    if (m_full.isEmpty() || width <= 0)
        return result;
    const QFontMetrics metrics(font());
    // Line breaks in the text are kept as breaks of the layout.
    QString flow = m_full;
    flow.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(flow, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const bool lastRoom = result.lines.size() == m_maxLines - 1;
        const bool lastText = line.textStart() + line.textLength() >= flow.size();
        if (!lastRoom || lastText) {
            result.lines << withoutTrailingBreak(flow.mid(line.textStart(), line.textLength()));
            continue;
        }
        // The last line there is room for holds the rest of the text, cut
        // with "…" where it does not fit.
        QString rest = flow.mid(line.textStart());
        rest.replace(QChar::LineSeparator, u' ');
        rest = withoutTrailingBreak(rest);
        const QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
        result.lines << shown;
        result.cut = shown != rest;
        break;
    }
    layout.endLayout();
    return result;
}

int LineClampedLabel::heightOf(const QStringList& lines) const
{
    const QFontMetrics metrics(font());
    const int count = std::max<qsizetype>(1, lines.size());
    // As the label draws them: line after line, each a line spacing apart.
    const int text = metrics.boundingRect(QRect(0, 0, INT_MAX / 2, INT_MAX / 2), int(alignment()),
                                          lines.isEmpty() ? QStringLiteral(" ") : lines.join(u'\n'))
                         .height();
    const QMargins margins = contentsMargins();
    return std::max(text, count * metrics.height()) + margins.top() + margins.bottom() + 2 * margin();
}

bool LineClampedLabel::hasHeightForWidth() const
{
    return true;
}

int LineClampedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return heightOf(linesFor(width - margins.left() - margins.right() - 2 * margin()).lines);
}

QSize LineClampedLabel::sizeHint() const
{
    // As wide as the text on one line; the layout gives it less.
    const QMargins margins = contentsMargins();
    const int width = QFontMetrics(font()).horizontalAdvance(m_full) + margins.left() + margins.right() + 2 * margin();
    return {width, heightForWidth(width)};
}

QSize LineClampedLabel::minimumSizeHint() const
{
    // Any width down to a few letters: the text wraps and is cut instead of
    // pushing what stands beside it away.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("W…")), heightOf({})};
}

void LineClampedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

void LineClampedLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        refit();
        updateGeometry();
    }
}

void LineClampedLabel::refit()
{
    const Lines laid = linesFor(contentsRect().width() - 2 * margin());
    m_cut = laid.cut;
    const QString shown = laid.lines.join(u'\n');
    if (shown != text())
        setText(shown);
    const QString tip = m_cut ? plainToolTip(m_full) : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}
