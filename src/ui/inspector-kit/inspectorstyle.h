#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <functional>

// The inspector's look, shared by the panel, the field editors and the
// special editors: its adaptive colours, text tones and fonts, and the small
// painted pieces (divider, symbol, caption) they all place. Colours are
// resolved from the widget's palette when painted, so switching between the
// light and dark appearance repaints without rebuilding anything.
namespace InspectorStyle {

inline constexpr int fieldRadius = 6;

QColor background(const QPalette& palette);      // the panel
QColor fieldBackground(const QPalette& palette);  // input fields, lists
QColor testFieldBackground(const QPalette& palette);
QColor pillBackground(const QPalette& palette);
QColor fieldBorder(const QPalette& palette);      // 1-point outline of fields

enum class Tone { Primary, Secondary, Tertiary, Accent, Blue, Orange };
QColor tone(Tone tone, const QPalette& palette);
// The tone as a colour of whatever palette it is asked with.
inline std::function<QColor(const QPalette&)> toneOf(Tone tone)
{
    return [tone](const QPalette& palette) { return InspectorStyle::tone(tone, palette); };
}
// The primary text colour at `alpha` (dividers, row lines, faint fills).
QColor primaryAt(double alpha, const QPalette& palette);

// The system font at `pixels`, with the weight, optionally monospaced.
QFont font(int pixels, QFont::Weight weight = QFont::Normal, bool monospaced = false);

}  // namespace InspectorStyle

// A label in one of the inspector's text tones, kept in that tone when the
// appearance changes. Shows plain text unless told otherwise.
class ToneLabel : public QLabel {
    Q_OBJECT
public:
    ToneLabel(const QString& text, InspectorStyle::Tone tone, const QFont& font, QWidget* parent = nullptr);
    void setTone(InspectorStyle::Tone tone);
    InspectorStyle::Tone textTone() const { return m_tone; }
    // The tone drawn at this opacity (1 by default).
    void setOpacity(double opacity);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyTone();

    InspectorStyle::Tone m_tone;
    double m_opacity = 1.0;
    bool m_applying = false;
};

// A full-width line, 1 point high, of the primary colour at 6 % opacity:
// the divider between sections.
class SectionDivider final : public QWidget {
    Q_OBJECT
public:
    explicit SectionDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A system symbol drawn at a size in a colour taken from the palette at paint
// time (or a fixed colour), centred in its own box.
class SymbolView final : public QWidget {
    Q_OBJECT
public:
    using ColorOf = std::function<QColor(const QPalette&)>;
    SymbolView(const QString& symbol, int pixels, ColorOf color, QWidget* parent = nullptr);
    SymbolView(const QString& symbol, int pixels, InspectorStyle::Tone tone, QWidget* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    void setColor(ColorOf color);
    void setBoxSize(QSize size);
    void setSymbolOpacity(double opacity);
    QSize sizeHint() const override { return m_box; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_pixels;
    ColorOf m_color;
    QSize m_box;
    double m_opacity = 1.0;
};

// A section caption: the title upper-cased (no lookup, no locale), 10 points,
// semibold, secondary, tracked 0.5, inset 16 at the sides, 14 above and 10
// below. "Connection" shows as CONNECTION.
QWidget* makeSectionCaption(const QString& title, QWidget* parent = nullptr);
QString sectionCaptionText(const QString& title);
