#pragma once

#include <QColor>
#include <QString>

#include <optional>

class WorkflowNode;

// The canvas's colours, one dark and one light set. `current` is the set in
// force: the canvas view replaces it when its appearance changes, and every
// canvas item reads the colours it needs from it when it builds or restyles
// itself. Main thread only.
struct CanvasPalette {
    QColor background;
    QColor gridDotMinor;
    QColor gridDotMajor;
    QColor nodeBackground;
    QColor nodeBorder;
    QColor nodeDisabledBorder;
    QColor nodeTitleText;
    QColor nodeSecondaryText;
    QColor portLabelText;
    QColor dragConnection;
    QColor viewerTitleBar;
    QColor viewerBody;
    QColor viewerBorder;
    QColor viewerSecondaryText;
    QColor viewerStoplightInactive;
    QColor viewerPill;
    QColor viewerGrid;
    QColor chartAccent;

    static const CanvasPalette& dark();
    static const CanvasPalette& light();
    static const CanvasPalette& forAppearance(bool isDark) { return isDark ? dark() : light(); }

    static const CanvasPalette& current();
    static void setCurrent(const CanvasPalette& palette);
    static bool currentIsDark();

    bool operator==(const CanvasPalette&) const = default;
};

// A colour from a six-digit hexadecimal text ("#1E90FF", "1E90FF"): every "#"
// at either end is dropped, what remains must be six characters, and the
// number is read from its start as far as it goes (an optional "0x", leading
// white space skipped; no digit at all reads as 0).
std::optional<QColor> sixDigitColorFromHex(const QString& text);
