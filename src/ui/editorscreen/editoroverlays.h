#pragma once

#include <QColor>
#include "ui/editorscreen/notecolorpicker.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class EditorPresenter;
class LineClampedLabel;
class QLabel;
class QPushButton;
class QShortcut;
class QToolButton;
class QVBoxLayout;

// The rounded panel every overlay over the canvas sits on: a translucent
// material of the window colour (or a tinted fill), 8-point corners, and an
// optional outline.
class OverlayPanel : public QWidget {
    Q_OBJECT
public:
    explicit OverlayPanel(QWidget* parent = nullptr);
    // A tint instead of the material; an invalid colour restores it.
    void setFill(const QColor& fill);
    void setOutline(const QColor& outline);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_outline;
};

// The floating toolbar: Run or Stop (Ctrl+R, Ctrl+.), Delete, the note colour
// picker while one note is selected, and the zoom buttons.
class EditorToolbar final : public OverlayPanel {
    Q_OBJECT
public:
    EditorToolbar(EditorPresenter& presenter, QWidget* parent = nullptr);

    QToolButton* runButton() const { return m_run; }
    // Ctrl+R, the toolbar's own rather than the Run button's, so that it also
    // reaches a run this editor only follows, while Stop shows.
    QShortcut* runShortcut() const { return m_runShortcut; }
    QToolButton* stopButton() const { return m_stop; }
    QToolButton* deleteButton() const { return m_delete; }
    QToolButton* zoomOutButton() const { return m_zoomOut; }
    QToolButton* zoomInButton() const { return m_zoomIn; }
    QToolButton* zoomToFitButton() const { return m_fit; }
    // Null unless exactly one note is selected.
    NoteColorPicker* notePicker() const { return m_picker; }
    QWidget* noteSeparator() const { return m_noteSeparator; }

    void refresh();

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    EditorPresenter& m_presenter;
    QList<QWidget*> m_dividers;
    QToolButton* m_run;
    QShortcut* m_runShortcut;
    QToolButton* m_stop;
    QToolButton* m_delete;
    QWidget* m_noteSeparator;
    QPointer<NoteColorPicker> m_picker;
    QToolButton* m_zoomOut;
    QToolButton* m_zoomIn;
    QToolButton* m_fit;
};

// Up to four banners at the top centre: removed node types, missing called
// flows, the last error, validation errors. Each banner is made once and
// updated in place when what it shows changes.
class EditorBanners final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { RemovedTypes, MissingFlows, LastError, Validation };

    EditorBanners(EditorPresenter& presenter, QWidget* parent = nullptr);

    // The banners shown, top to bottom.
    QList<Kind> kinds() const;
    // The whole message; the banner shows at most two lines of it.
    QString message(Kind kind) const;
    // Null while the banner is not shown.
    QPushButton* removeButton() const;
    QToolButton* closeButton(Kind kind) const;
    // The banner's panel, shown or not.
    QWidget* banner(Kind kind) const;

    // Reads the banner's text from the presenter and shows or hides it.
    void updateBanner(Kind kind);
    // Sizes the banners for an area `areaWidth` wide.
    void setAreaWidth(int areaWidth);
    // Whether any banner spans the area (less its margins).
    bool spansArea() const;

private:
    struct Banner {
        Kind kind;
        OverlayPanel* panel;
        LineClampedLabel* message;
        QToolButton* close = nullptr;
        bool spans = false;
        bool shown = false;
    };
    Banner& addBanner(Kind kind, const QString& symbol, const QColor& tint);
    void addClose(Banner& banner, void (EditorPresenter::*action)());
    const Banner* shown(Kind kind) const;
    // As tall as the lines its message shows at the panel's width.
    static void fitHeight(const Banner& banner);

    EditorPresenter& m_presenter;
    QVBoxLayout* m_column;
    QList<Banner> m_banners;
    QPushButton* m_removeButton = nullptr;
    int m_areaWidth = -1;
};

// The top-right column: the viewed-run pill and the zoom chip in a row, and
// below them the queued trigger events.
class RunIndicators final : public QWidget {
    Q_OBJECT
public:
    RunIndicators(EditorPresenter& presenter, QWidget* parent = nullptr);

    QLabel* zoomChip() const { return m_zoomChip; }
    QWidget* pill() const { return m_pill; }
    QLabel* pillText() const { return m_pillText; }
    QWidget* queue() const { return m_queue; }
    QLabel* queueHeader() const { return m_queueHeader; }
    QList<QLabel*> queueRows() const { return m_queueRows; }
    QLabel* queueOverflow() const { return m_overflow; }

    // Each reads its item from the presenter.
    void updateZoom();
    void updateViewedRun();
    void updateQueue();

protected:
    void changeEvent(QEvent* event) override;

private:
    struct SecondaryIcon {
        QLabel* label;
        QString symbol;
        int size;
    };
    void refit(QWidget* panel);
    void applyColors();

    EditorPresenter& m_presenter;
    QList<SecondaryIcon> m_secondaryIcons;
    OverlayPanel* m_pill;
    QLabel* m_pillText;
    QLabel* m_zoomChip;
    QWidget* m_queue;
    QLabel* m_queueHeader;
    QList<QLabel*> m_queueRows;
    QLabel* m_overflow;
};

// Standard tints of the overlays.
namespace OverlayColors {
inline const QColor green = QColor(0x34, 0xC7, 0x59);
inline const QColor red = QColor(0xFF, 0x3B, 0x30);
inline const QColor orange = QColor(0xFF, 0x95, 0x00);
inline const QColor yellow = QColor(0xFF, 0xCC, 0x00);
QColor secondary(const QWidget& widget);
}  // namespace OverlayColors
