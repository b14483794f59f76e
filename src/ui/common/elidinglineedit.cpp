#include "ui/common/elidinglineedit.h"

#include "ui/common/plaintooltip.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {

// The room QLineEdit leaves between its contents rectangle and its text.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;

}  // namespace

ElidingLineEdit::ElidingLineEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &ElidingLineEdit::refreshToolTip);
}

QRect ElidingLineEdit::textArea() const
{
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    return contents.marginsRemoved(textMargins())
        .adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
}

bool ElidingLineEdit::isCut() const
{
    return !hasFocus() && fontMetrics().horizontalAdvance(text()) > textArea().width();
}

QString ElidingLineEdit::shownText() const
{
    if (!isCut())
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, textArea().width());
}

void ElidingLineEdit::paintEvent(QPaintEvent* event)
{
    if (!isCut()) {
        QLineEdit::paintEvent(event);
        return;
    }
    // The field's own panel, then the cut name where its text would be.
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setPen(palette().color(QPalette::Text));
    // A cut text fills the width: it starts at the leading edge whatever the
    // field's alignment.
    painter.drawText(textArea(), int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) | Qt::AlignVCenter),
                     shownText());
}

void ElidingLineEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    refreshToolTip();
}

void ElidingLineEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        refreshToolTip();
}

void ElidingLineEdit::refreshToolTip()
{
    // The whole name wherever the field is too narrow for it.
    const QString tip = fontMetrics().horizontalAdvance(text()) > textArea().width() ? plainToolTip(text()) : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}
