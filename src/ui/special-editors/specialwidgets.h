#pragma once

#include "ui/inspector-kit/inspectorstyle.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

// Small painted pieces the special editors share. Colours are functions of
// the palette, resolved when painting, so the light and dark appearance
// switch without rebuilding anything.
namespace SpecialStyle {
using ColorOf = std::function<QColor(const QPalette&)>;
// The inspector's field background at an opacity.
ColorOf fieldFill(double opacity = 1.0);
ColorOf fieldOutline();
ColorOf accentAt(double opacity);
ColorOf orangeAt(double opacity);
QColor green();
QColor orange();
}  // namespace SpecialStyle

// A rounded rectangle filled and outlined 1 point wide; its children are laid
// out inside by whatever layout the owner gives it.
class RoundedPanel : public QWidget {
    Q_OBJECT
public:
    RoundedPanel(SpecialStyle::ColorOf fill, SpecialStyle::ColorOf outline, double radius, QWidget* parent = nullptr);
    void setFill(SpecialStyle::ColorOf fill);
    void setOutline(SpecialStyle::ColorOf outline);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SpecialStyle::ColorOf m_fill;
    SpecialStyle::ColorOf m_outline;
    double m_radius;
};

// A rounded panel that is a button: the whole rectangle takes the click.
class PanelButton : public QAbstractButton {
    Q_OBJECT
public:
    PanelButton(SpecialStyle::ColorOf fill, SpecialStyle::ColorOf outline, double radius, QWidget* parent = nullptr);
    void setFill(SpecialStyle::ColorOf fill);
    void setOutline(SpecialStyle::ColorOf outline);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SpecialStyle::ColorOf m_fill;
    SpecialStyle::ColorOf m_outline;
    double m_radius;
};

// The numbered circle of a rename card: the number in white, 9 points bold,
// on a 16-point disc of the given colour.
class NumberBadge final : public QWidget {
    Q_OBJECT
public:
    NumberBadge(int number, SpecialStyle::ColorOf color, QWidget* parent = nullptr);
    void setColor(SpecialStyle::ColorOf color);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_number;
    SpecialStyle::ColorOf m_color;
};

// The small downward triangle between two cards of a chain.
class ChainConnector final : public QWidget {
    Q_OBJECT
public:
    explicit ChainConnector(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {7, 11}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Segments of which one is chosen: checkable tool buttons in a button group.
// chosen() is emitted for the user's choice only; setValue() is silent.
class SegmentedPicker final : public QWidget {
    Q_OBJECT
public:
    SegmentedPicker(const QList<std::pair<QString, QString>>& items, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const;
    QToolButton* segment(const QString& value) const;

signals:
    void chosen(const QString& value);

private:
    QList<std::pair<QString, QString>> m_items;
    QButtonGroup* m_group;
};

// A row of items at their natural sizes, the trailing ones at the row's
// right end. Where the width cannot hold them all, the items flow on to
// further lines (the trailing ones still to the right), so that a narrow
// inspector cuts none of them.
class WrapRow final : public QWidget {
public:
    WrapRow(const QList<QWidget*>& leading, const QList<QWidget*>& trailing, int spacing, QWidget* parent = nullptr);
    // How many lines the items take now.
    int lineCount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Each visible item's place at `width`; the height they take.
    int place(int width, QList<QRect>* places) const;
    void arrange();

    QList<QWidget*> m_items;
    qsizetype m_firstTrailing;
    int m_spacing;
    int m_lastHeight = -1;
};

// A pop-up menu of labelled values at its natural size. chosen() is emitted
// for the user's choice only; setValue() is silent (an unknown value shows
// the first item).
class PopupPicker final : public QComboBox {
    Q_OBJECT
public:
    PopupPicker(const QList<std::pair<QString, QString>>& items, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString value() const { return currentData().toString(); }

signals:
    void chosen(const QString& value);
};

// A one-line label that shortens its text with an ellipsis (in the middle or
// at the end) instead of growing; always plain text.
class ElidedText final : public QWidget {
    Q_OBJECT
public:
    ElidedText(Qt::TextElideMode mode, const QFont& font, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    // The text as drawn at the present width.
    QString shownText() const;
    void setColor(std::function<QColor(const QPalette&)> color);
    // Where the text sits while it fits; by default a middle-elided text
    // keeps to the trailing edge and an end-elided one to the leading edge.
    void setAlignment(Qt::Alignment alignment);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::TextElideMode m_mode;
    Qt::Alignment m_alignment;
    QString m_text;
    std::function<QColor(const QPalette&)> m_color;
};

// A plain tool button showing a symbol in a tone; the whole box takes clicks.
QToolButton* makeSymbolButton(const QString& symbol, int pixels, InspectorStyle::Tone tone, const QString& tooltip,
                              QWidget* parent = nullptr);
// Another symbol or colour for such a button (a copy mark), followed through
// appearance switches like the first.
void setSymbolButtonColor(QToolButton* button, const QString& symbol, std::function<QColor(const QPalette&)> color);
