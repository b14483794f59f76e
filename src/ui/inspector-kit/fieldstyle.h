#pragma once

#include <QColor>
#include <QFont>
#include <QString>

#include <functional>

class QAbstractButton;
class QPalette;
class QWidget;

// The inspector's field look: the field background, a 1-point field border
// and rounded corners (6 points unless the creator says otherwise), the text
// padded 10 and 7 points; colours follow the widget's palette (light or
// dark) whenever it changes.
struct FieldLook {
    int radius = 6;
    int paddingX = 10;
    int paddingY = 7;
    // Overrides the border colour (the hotkey field's orange while recording).
    QColor border;
};

// The look as a style sheet for the widget's class (QLineEdit,
// QPlainTextEdit, QPushButton, QToolButton, QComboBox, QFrame).
QString fieldStyleSheet(const char* className, const QPalette& palette, const FieldLook& look);

// The palette that says light or dark around a widget: the application's,
// under whatever palettes were set by hand on the widget's ancestors (never
// the widget's own, which a style sheet rewrites).
QPalette surroundingPalette(const QWidget* widget);

// Applies the look and keeps it in step with the appearance, also when it is
// switched live while the field is shown.
void applyFieldLook(QWidget* widget, const char* className, const FieldLook& look = {});
// Only the field look's text colour, kept in step the same way: no
// background, border or padding (a field on a panel that draws them).
void applyBareFieldLook(QWidget* widget, const char* className);

// Draws `symbol` on `button` in the colour `colour` picks from the palette
// around it, and draws it again whenever the appearance changes, also live
// while the button is shown (an icon keeps the colours it was drawn in). A
// later call replaces the symbol and the colour.
using SymbolColour = std::function<QColor(const QPalette&)>;
void applySymbolIcon(QAbstractButton* button, const QString& symbol, SymbolColour colour);

// Calls `apply` whenever the appearance around `widget` may have changed,
// also live while it is shown and when its own style sheet has taken its
// palette over. `apply` reads surroundingPalette(widget) and leaves the look
// alone when that did not change it.
void followAppearance(QWidget* widget, std::function<void()> apply);

// "rgba(r, g, b, a)" for style sheets.
QString cssColour(const QColor& colour);

// The 13-point system text of fields, the 11-point medium label above them
// (points of the design are pixels here, as in the rest of the inspector).
QFont fieldFont(int size = 13);
QFont fieldLabelFont();
QFont monospacedFont(int size);
