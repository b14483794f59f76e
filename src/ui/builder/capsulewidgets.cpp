#include "ui/builder/capsulewidgets.h"

#include "ui/builder/buildercapsulemodel.h"
#include "ui/common/iconmap.h"
#include "ui/common/plainmenutext.h"
#include "ui/common/plaintooltip.h"
#include "ui/common/themecolor.h"

#include <QDateTime>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>

namespace CapsuleStyle {

namespace {

QColor toneColor(const QWidget* widget, const QPalette& palette)
{
    const QVariant fixed = widget->property(kFixed);
    if (fixed.isValid())
        return fixed.value<QColor>();
    return secondary(palette, widget->property(kTone).toDouble());
}

} // namespace

QColor secondary(const QPalette& palette, double alpha)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(float(alpha));
    return color;
}

QFont sized(const QWidget* widget, double points, QFont::Weight weight)
{
    QFont font = widget->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

void applyTones(QWidget* root, const QPalette& palette)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : std::as_const(widgets)) {
        if (!widget->property(kTone).isValid() && !widget->property(kFixed).isValid())
            continue;
        const QColor color = toneColor(widget, palette);
        const QString symbol = widget->property(kSymbol).toString();
        if (auto* button = qobject_cast<QToolButton*>(widget); button && !symbol.isEmpty()) {
            button->setIcon(symbolIcon(symbol, color));
        } else if (auto* label = qobject_cast<QLabel*>(widget); label && !symbol.isEmpty()) {
            label->setPixmap(symbolPixmap(symbol, color, widget->property(kSymbolSize).toInt(), label->devicePixelRatioF()));
        } else {
            QPalette own = widget->palette();
            own.setColor(QPalette::WindowText, color);
            own.setColor(QPalette::Text, color);
            widget->setPalette(own);
        }
    }
}

QLabel* symbolLabel(const QString& symbol, int size, double tone, QWidget* parent, std::optional<QColor> fixed)
{
    auto* label = new QLabel(parent);
    label->setProperty(kSymbol, symbol);
    label->setProperty(kSymbolSize, size);
    if (fixed)
        label->setProperty(kFixed, *fixed);
    else
        label->setProperty(kTone, tone);
    label->setPixmap(symbolPixmap(symbol, fixed.value_or(QColor(128, 128, 128)), size, label->devicePixelRatioF()));
    label->setFixedSize(size + 2, size + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* textLabel(const QString& text, const QFont& font, double tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setProperty(kTone, tone);
    return label;
}

void makeBare(QLineEdit* field)
{
    field->setFrame(false);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
}

void makeClear(QScrollArea* scroll)
{
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget* content = scroll->widget())
        content->setAutoFillBackground(false);
}

void fitWidth(QLabel* label, int maxWidth)
{
    const QMargins margins = label->contentsMargins();
    const int inner = maxWidth - margins.left() - margins.right();
    const QRect bounds = QFontMetrics(label->font()).boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap,
                                                                  label->text());
    label->setFixedWidth(std::min(maxWidth, bounds.width() + margins.left() + margins.right() + 2));
}

QToolButton* glyphButton(const QString& symbol, int glyph, int frame, double tone, const QString& help,
                         std::optional<QColor> fixed)
{
    auto* button = new QToolButton;
    button->setProperty(kSymbol, symbol);
    if (fixed)
        button->setProperty(kFixed, *fixed);
    else
        button->setProperty(kTone, tone);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, fixed.value_or(QColor(128, 128, 128))));
    button->setIconSize(QSize(glyph, glyph));
    button->setFixedSize(frame, frame);
    button->setToolTip(help);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

QString twoLines(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString shown;
    for (int line = 0; line < 2; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(width);
        const QString piece = text.mid(textLine.textStart(), textLine.textLength());
        const bool last = line == 1 && textLine.textStart() + textLine.textLength() < text.size();
        shown += last ? metrics.elidedText(text.mid(textLine.textStart()), Qt::ElideRight, width) : piece;
    }
    layout.endLayout();
    return shown.trimmed();
}

QWidget* clearWidget()
{
    auto* widget = new QWidget;
    widget->setAttribute(Qt::WA_TranslucentBackground);
    return widget;
}

} // namespace CapsuleStyle

// --- chip ---

ChipButton::ChipButton(const QString& text, double radius, QMargins padding, double points, bool wraps)
    : m_label(text), m_radius(radius), m_padding(padding), m_wraps(wraps)
{
    setText(plainMenuText(text));
    setFont(CapsuleStyle::sized(this, points, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setToolTip(plainToolTip(text));
    setSizePolicy(wraps ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int ChipButton::heightForWidth(int width) const
{
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, width - m_padding.left() - m_padding.right(), 10000),
                                                    Qt::TextWordWrap | Qt::AlignLeft, m_label);
    return bounds.height() + m_padding.top() + m_padding.bottom();
}

QSize ChipButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextSingleLine, m_label);
    const int width = std::min(text.width(), m_wraps ? 452 : 520) + m_padding.left() + m_padding.right();
    return {width, m_wraps ? heightForWidth(width) : text.height() + m_padding.top() + m_padding.bottom()};
}

void ChipButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = paletteIsDark(palette());
    QPainterPath shape;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = m_radius < 0 ? box.height() / 2 : m_radius;
    shape.addRoundedRect(box, radius, radius);
    QColor material = palette().color(QPalette::Base);
    material.setAlphaF(dark ? 0.55f : (underMouse() ? 0.95f : 0.8f));
    painter.fillPath(shape, material);
    painter.setPen(QPen(CapsuleStyle::secondary(palette(), 0.10), 1));
    painter.drawPath(shape);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QRect inner = rect().marginsRemoved(m_padding);
    if (m_wraps)
        painter.drawText(inner, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, m_label);
    else
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(m_label, Qt::ElideRight, inner.width()));
}

void ChipButton::enterEvent(QEnterEvent* event)
{
    update();
    QToolButton::enterEvent(event);
}

void ChipButton::leaveEvent(QEvent* event)
{
    update();
    QToolButton::leaveEvent(event);
}

// --- failure card ---

void OutlinedCard::paintEvent(QPaintEvent* event)
{
    GlassCard::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_outline, 1));
    painter.drawRoundedRect(QRectF(rect()).marginsRemoved(shadowMargins()).adjusted(0.5, 0.5, -0.5, -0.5),
                            cornerRadius(), cornerRadius());
}

// --- narration bubble ---

NarrationBubble::NarrationBubble(const QString& text, int columnWidth)
{
    setTextFormat(Qt::PlainText);
    setFont(CapsuleStyle::sized(this, 12, QFont::Medium));
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(14, 8, 14, 8);
    setProperty(CapsuleStyle::kTone, 0.7);
    setText(CapsuleStyle::twoLines(text, font(), columnWidth - 28));
    CapsuleStyle::fitWidth(this, columnWidth);
    setFixedHeight(heightForWidth(width()));
}

void NarrationBubble::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor material = palette().color(QPalette::Base);
    material.setAlphaF(paletteIsDark(palette()) ? 0.6f : 0.82f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(shape, material);
    painter.end();
    QLabel::paintEvent(event);
}

// --- checklist button ---

void ChecklistButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    if (!state)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colors[] = {QColor(255, 59, 48), QColor(255, 149, 0), QColor(52, 199, 89)};
    const QRectF dot(width() - 7 + 1 - 1, 1, 7, 7);
    painter.setBrush(colors[int(state())]);
    painter.setPen(QPen(QColor(0, 0, 0, 51), 0.5));
    painter.drawEllipse(dot);
}

// --- shimmer ---

ShimmerLabel::ShimmerLabel(QWidget* parent) : QWidget(parent)
{
    setFont(CapsuleStyle::sized(this, 13, QFont::Medium));
    m_timer.setInterval(34); // at most 30 redraws a second
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void ShimmerLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void ShimmerLabel::setShimmering(bool shimmering)
{
    m_wanted = shimmering;
    if (shimmering && isVisible())
        m_timer.start();
    else
        m_timer.stop();
    update();
}

void ShimmerLabel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_wanted)
        m_timer.start();
}

void ShimmerLabel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

QSize ShimmerLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text) + 2, fontMetrics().height()};
}

void ShimmerLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, width());
    if (!m_wanted) {
        painter.setPen(CapsuleStyle::secondary(palette()));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
        return;
    }
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    const double seconds = double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    const int textWidth = std::min(width(), fontMetrics().horizontalAdvance(shown));
    QLinearGradient gradient(0, 0, std::max(1, textWidth), 0);
    gradient.setStops(BuilderCapsuleModel::shimmerGradient(BuilderCapsuleModel::shimmerPhase(seconds)));
    painter.setPen(QPen(QBrush(gradient), 1));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}
