#include "ui/inspector-kit/inspectorstyle.h"

#include "ui/common/iconmap.h"
#include "ui/common/themecolor.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>

namespace InspectorStyle {

QColor background(const QPalette& palette) { return ThemeColor::panelBackground(palette); }
QColor fieldBackground(const QPalette& palette) { return ThemeColor::insetBackground(palette); }
QColor testFieldBackground(const QPalette& palette) { return ThemeColor::pageBackground(palette); }
QColor pillBackground(const QPalette& palette) { return ThemeColor::controlBackground(palette); }
QColor fieldBorder(const QPalette& palette) { return ThemeColor::hairline(palette); }

QColor primaryAt(double alpha, const QPalette& palette)
{
    QColor color = paletteIsDark(palette) ? QColor(Qt::white) : QColor(Qt::black);
    color.setAlphaF(float(alpha));
    return color;
}

QColor tone(Tone tone, const QPalette& palette)
{
    const bool dark = paletteIsDark(palette);
    switch (tone) {
    case Tone::Primary: return dark ? QColor(236, 236, 236) : QColor(28, 28, 30);
    case Tone::Secondary: return dark ? QColor(160, 160, 166) : QColor(104, 104, 110);
    case Tone::Tertiary: return dark ? QColor(112, 112, 118) : QColor(150, 150, 156);
    case Tone::Accent: return palette.color(QPalette::Highlight);
    case Tone::Blue: return dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
    case Tone::Orange: return dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
    }
    return {};
}

QFont font(int pixels, QFont::Weight weight, bool monospaced)
{
    QFont result = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    result.setPixelSize(pixels);
    result.setWeight(weight);
    return result;
}

}  // namespace InspectorStyle

// --- ToneLabel ---

ToneLabel::ToneLabel(const QString& text, InspectorStyle::Tone tone, const QFont& font, QWidget* parent)
    : QLabel(text, parent), m_tone(tone)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    applyTone();
}

void ToneLabel::setTone(InspectorStyle::Tone tone)
{
    if (m_tone == tone)
        return;
    m_tone = tone;
    applyTone();
}

void ToneLabel::setOpacity(double opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    applyTone();
}

void ToneLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) && !m_applying)
        applyTone();
}

void ToneLabel::applyTone()
{
    m_applying = true;
    // The tone follows the surroundings' appearance, not this label's own
    // (already toned) palette.
    const QPalette base = parentWidget() ? parentWidget()->palette() : QPalette();
    QPalette own = palette();
    QColor text = InspectorStyle::tone(m_tone, base);
    text.setAlphaF(text.alphaF() * float(m_opacity));
    own.setColor(QPalette::WindowText, text);
    own.setColor(QPalette::Window, base.color(QPalette::Window));
    setPalette(own);
    m_applying = false;
}

// --- SectionDivider ---

SectionDivider::SectionDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SectionDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), InspectorStyle::primaryAt(0.06, palette()));
}

// --- SymbolView ---

SymbolView::SymbolView(const QString& symbol, int pixels, ColorOf color, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_pixels(pixels), m_color(std::move(color)), m_box(pixels + 2, pixels + 2)
{
    setFixedSize(m_box);
}

SymbolView::SymbolView(const QString& symbol, int pixels, InspectorStyle::Tone tone, QWidget* parent)
    : SymbolView(symbol, pixels, [tone](const QPalette& p) { return InspectorStyle::tone(tone, p); }, parent)
{
}

void SymbolView::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void SymbolView::setColor(ColorOf color)
{
    m_color = std::move(color);
    update();
}

void SymbolView::setBoxSize(QSize size)
{
    m_box = size;
    setFixedSize(size);
}

void SymbolView::setSymbolOpacity(double opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    update();
}

void SymbolView::paintEvent(QPaintEvent*)
{
    if (m_symbol.isEmpty())
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    const qreal ratio = devicePixelRatioF();
    const QPixmap pixmap = symbolPixmap(m_symbol, m_color ? m_color(palette()) : palette().color(QPalette::WindowText),
                                        m_pixels, ratio);
    const QPointF at((width() - m_pixels) / 2.0, (height() - m_pixels) / 2.0);
    painter.drawPixmap(at, pixmap);
}

// --- caption ---

QString sectionCaptionText(const QString& title)
{
    // A plain character conversion: the caption is shown as it comes out,
    // whatever the language setting.
    return title.toUpper();
}

QWidget* makeSectionCaption(const QString& title, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(16, 14, 16, 10);
    QFont caption = InspectorStyle::font(10, QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    auto* label = new ToneLabel(sectionCaptionText(title), InspectorStyle::Tone::Secondary, caption);
    label->setObjectName(QStringLiteral("sectionCaption"));
    layout->addWidget(label);
    layout->addStretch();
    return box;
}
