#pragma once

#include "builder/attentionitems.h"
#include "ui/common/glasscard.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QScrollArea;

// The chat capsule's look, shared by its pieces and its checklist.
//
// Text and symbols take their colour from the palette as it is when drawn:
// a tone is the opacity of the window text (1 primary, 0.55 secondary), a
// fixed colour stays. applyTones() resolves them under a widget.
namespace CapsuleStyle {

constexpr double kPrimary = 1.0;
constexpr double kSecondary = 0.55;
inline const char* const kTone = "tone";
inline const char* const kFixed = "fixedColor";
inline const char* const kSymbol = "symbol";
inline const char* const kSymbolSize = "symbolSize";

QColor secondary(const QPalette& palette, double alpha = 0.55);
QFont sized(const QWidget* widget, double points, QFont::Weight weight = QFont::Normal);
void applyTones(QWidget* root, const QPalette& palette);
QLabel* symbolLabel(const QString& symbol, int size, double tone, QWidget* parent = nullptr,
                    std::optional<QColor> fixed = std::nullopt);
QLabel* textLabel(const QString& text, const QFont& font, double tone, QWidget* parent = nullptr);
// A line edit without frame or fill: only the text and the placeholder.
void makeBare(QLineEdit* field);
// Scroll areas over the material show it through.
void makeClear(QScrollArea* scroll);
// A wrapping label as wide as its text needs, at most `maxWidth`.
void fitWidth(QLabel* label, int maxWidth);
QToolButton* glyphButton(const QString& symbol, int glyph, int frame, double tone, const QString& help,
                         std::optional<QColor> fixed = std::nullopt);
// The text as it fits on at most two lines of `width`, the second elided.
QString twoLines(const QString& text, const QFont& font, int width);
// A widget that draws nothing of its own.
QWidget* clearWidget();

} // namespace CapsuleStyle

// The working bar's status line: the text filled with the sliding colour
// gradient, redrawn at most 30 times a second, and only while it is shown and
// motion is not reduced; plain secondary text otherwise.
class ShimmerLabel final : public QWidget {
    Q_OBJECT
public:
    explicit ShimmerLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    // Redraws on a timer while true.
    void setShimmering(bool shimmering);
    bool isShimmering() const { return m_timer.isActive(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_text;
    bool m_wanted = false;
    QTimer m_timer;
};

// A chip: text on the material in a rounded shape with a faint outline;
// `wraps` lets the text take as many lines as it needs at the given width.
// The text may come from the model: it is drawn as it stands, its "&" make
// no keyboard shortcut and its tooltip is never read as markup.
class ChipButton final : public QToolButton {
public:
    ChipButton(const QString& text, double radius, QMargins padding, double points, bool wraps);
    const QString& label() const { return m_label; }
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_label;
    double m_radius;
    QMargins m_padding;
    bool m_wraps;
};

// The failure card: the material with an orange outline.
class OutlinedCard final : public GlassCard {
public:
    OutlinedCard(double radius, QColor outline) : GlassCard(radius), m_outline(std::move(outline)) { }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_outline;
};

// One narration line: secondary text on the material in a capsule, at most
// two lines of a column `columnWidth` wide.
class NarrationBubble final : public QLabel {
public:
    NarrationBubble(const QString& text, int columnWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The checklist button's face: the symbol with the state dot at its corner.
class ChecklistButton final : public QToolButton {
public:
    std::function<AttentionState()> state;

protected:
    void paintEvent(QPaintEvent* event) override;
};
