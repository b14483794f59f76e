#pragma once

#include "catalog/nodetypedefinition.h"

#include <QAbstractButton>
#include <QColor>
#include <QKeySequence>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

// The small pieces the tray popover is built from: its footer button, the
// elided one-line texts, the node-category glyphs, the status chips, the
// collapsible headers and the menu pills.
namespace MenuBarStyle {
QColor blue();
QColor green();
QColor red();
QColor orange();
QColor yellow();
// The palette's text colour at `alpha` (the "primary colour at N %").
QColor primary(const QPalette& palette, double alpha = 1.0);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
// A system font of `points` (pixels at scale 1) and `weight`.
QFont font(double points, QFont::Weight weight = QFont::Normal);
}  // namespace MenuBarStyle

// The popover's full-width footer button: a symbol and a label in the tint on
// a rounded background that fills more while the pointer is over it. With a
// key, Ctrl and that key press it while its window is active.
class MenuBarControlButton final : public QAbstractButton {
    Q_OBJECT
public:
    MenuBarControlButton(QString systemImage, QString label, QColor tint, bool emphasized,
                         std::optional<QChar> keyEquivalent, std::function<void()> action, QWidget* parent = nullptr);

    // The trigger switch changes its look in place.
    void setLook(const QString& systemImage, const QString& label, bool emphasized);
    QString systemImage() const { return m_systemImage; }
    bool emphasized() const { return m_emphasized; }
    bool isHovering() const { return m_hovering; }
    QColor tint() const { return m_tint; }
    // The resting or hovered fill's opacity: 14 % hovered, else 9 % when
    // emphasized, else 5 %.
    double fillOpacity() const { return m_hovering ? 0.14 : (m_emphasized ? 0.09 : 0.05); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QString m_systemImage;
    QColor m_tint;
    bool m_emphasized;
    bool m_hovering = false;
    std::function<void()> m_action;
};

// One line of text cut with an ellipsis where it does not fit.
class MenuBarElidedLabel final : public QWidget {
    Q_OBJECT
public:
    MenuBarElidedLabel(Qt::TextElideMode mode, QFont font, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    // What is drawn in the current width.
    QString shownText() const;
    void setColor(std::optional<QColor> color);
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; update(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode;
    std::optional<QColor> m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

// A node category's rounded square with its letter.
namespace CategoryGlyph {
void paint(QPainter& painter, const QRectF& square, NodeCategory category);
}

// A header button that filters the list by one node category.
class CategoryFilterButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit CategoryFilterButton(NodeCategory category, QWidget* parent = nullptr);
    NodeCategory category() const { return m_category; }
    // Faded while other categories are chosen and this one is not.
    void setDimmed(bool dimmed);
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NodeCategory m_category;
    bool m_dimmed = false;
};

// A capsule with a symbol (and for one chip a title), filled with its tint
// while chosen.
class StatusChip final : public QAbstractButton {
    Q_OBJECT
public:
    StatusChip(QString symbol, QString title, QColor tint, QString help, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_title;
    QColor m_tint;
};

// A section header row: a tinted badge with the section's symbol, the title in
// capitals, for a flow section its count on a capsule, and a chevron that
// points down while the section is open. The whole row is the button.
class CollapsibleHeader final : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QString symbol;
        QColor tint;
        QString title;
        double titlePoints = 12;
        std::optional<int> count;
    };
    CollapsibleHeader(Look look, QWidget* parent = nullptr);
    void setLook(Look look);
    void setExpanded(bool expanded, const QString& help);
    bool isExpanded() const { return m_expanded; }
    // The chevron's turn in degrees: 90 while open.
    double chevronAngle() const { return m_expanded ? 90.0 : 0.0; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
    bool m_expanded = false;
};

// A quick-control menu: a pill with the choice (cut in the middle) and an
// up-down chevron, at most 230 wide, opening its menu on a click.
class MenuPill final : public QToolButton {
    Q_OBJECT
public:
    static constexpr int maximumPillWidth = 230;
    explicit MenuPill(QWidget* parent = nullptr);
    void setPillText(const QString& text);
    QString pillText() const { return m_text; }
    // The text drawn in the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF textRect() const;
    QString m_text;
};

// A line across at `opacity` of the text colour.
class MenuBarDivider final : public QWidget {
public:
    explicit MenuBarDivider(double opacity, int indent = 0, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {10, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_opacity;
    int m_indent;
};

// A labelled control row: the label, a flexible space, the control.
QWidget* menuBarControlRow(const QString& label, QWidget* control, QWidget* parent = nullptr);
