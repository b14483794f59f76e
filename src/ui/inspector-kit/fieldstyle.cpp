#include "ui/inspector-kit/fieldstyle.h"

#include "ui/common/iconmap.h"
#include "ui/common/themecolor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QPointer>
#include <QWidget>

#include <optional>

QString cssColour(const QColor& colour)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(QString::number(colour.alphaF(), 'f', 3));
}

QString fieldStyleSheet(const char* className, const QPalette& palette, const FieldLook& look)
{
    const QColor border = look.border.isValid() ? look.border : ThemeColor::hairline(palette);
    return QStringLiteral("%1 { background-color: %2; border: 1px solid %3; border-radius: %4px;"
                          " padding: %5px %6px; color: %7; }")
        .arg(QLatin1String(className), cssColour(ThemeColor::insetBackground(palette)), cssColour(border))
        .arg(look.radius)
        .arg(look.paddingY)
        .arg(look.paddingX)
        .arg(cssColour(palette.color(QPalette::Text)));
}

namespace {

// Keeps something drawn from the appearance around a widget in step with it.
// A live light/dark switch reaches only the top-level windows (as an
// application palette change) and, from there, the children whose palette it
// changes; a widget whose palette its style sheet has taken over hears
// nothing. So the keeper also watches the widget's window and applies again
// when the application's palette changes there.
class AppearanceKeeper : public QObject {
public:
    explicit AppearanceKeeper(QWidget* widget) : QObject(widget), m_widget(widget)
    {
        widget->installEventFilter(this);
        watchWindow();
    }

protected:
    // Does nothing when what it would apply is already there.
    virtual void apply() = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_applying || !m_widget)
            return false;
        if (watched == m_widget) {
            switch (event->type()) {
            case QEvent::ParentChange:
            case QEvent::Show:
                // An ancestor may have moved into another window since (the
                // widget hears nothing of that), and a switch made while the
                // widget was hidden is caught up here.
                watchWindow();
                apply();
                break;
            case QEvent::PaletteChange:
            case QEvent::ApplicationPaletteChange:
                apply();
                break;
            default:
                break;
            }
        } else if (watched == m_window && event->type() == QEvent::ApplicationPaletteChange) {
            apply();
        }
        return false;
    }

    QPointer<QWidget> m_widget;
    bool m_applying = false;

private:
    void watchWindow()
    {
        QWidget* window = m_widget->window();
        if (window == m_widget)
            window = nullptr;
        if (window == m_window)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        if (m_window)
            m_window->installEventFilter(this);
    }

    QPointer<QWidget> m_window;
};

// A field's style sheet.
class FieldLookKeeper final : public AppearanceKeeper {
public:
    FieldLookKeeper(QWidget* widget, const char* className, std::optional<FieldLook> look)
        : AppearanceKeeper(widget), m_className(className), m_look(std::move(look))
    {
        apply();
    }
    void setLook(const std::optional<FieldLook>& look)
    {
        m_look = look;
        apply();
    }

protected:
    void apply() override
    {
        const QPalette palette = surroundingPalette(m_widget);
        const QString sheet = m_look ? fieldStyleSheet(m_className, palette, *m_look)
                                     : QStringLiteral("%1 { background: transparent; border: none; padding: 0; color: %2; }")
                                           .arg(QLatin1String(m_className), cssColour(palette.color(QPalette::Text)));
        if (sheet == m_widget->styleSheet())
            return;
        m_applying = true;
        m_widget->setStyleSheet(sheet);
        m_applying = false;
    }

private:
    const char* m_className;
    std::optional<FieldLook> m_look;  // none: bare
};

// A button's symbol, drawn in a colour of the appearance around it.
class SymbolIconKeeper final : public AppearanceKeeper {
public:
    SymbolIconKeeper(QAbstractButton* button, QString symbol, SymbolColour colour)
        : AppearanceKeeper(button), m_symbol(std::move(symbol)), m_colour(std::move(colour))
    {
        apply();
    }
    void setSymbol(const QString& symbol, SymbolColour colour)
    {
        m_symbol = symbol;
        m_colour = std::move(colour);
        apply();
    }

protected:
    void apply() override
    {
        const QColor colour = m_colour(surroundingPalette(m_widget));
        if (m_drawn && m_drawnSymbol == m_symbol && m_drawnColour == colour)
            return;
        m_applying = true;
        static_cast<QAbstractButton*>(m_widget.data())->setIcon(symbolIcon(m_symbol, colour));
        m_applying = false;
        m_drawn = true;
        m_drawnSymbol = m_symbol;
        m_drawnColour = colour;
    }

private:
    QString m_symbol;
    SymbolColour m_colour;
    bool m_drawn = false;
    QString m_drawnSymbol;
    QColor m_drawnColour;
};

// Whatever the widget itself draws from the appearance.
class CallbackKeeper final : public AppearanceKeeper {
public:
    CallbackKeeper(QWidget* widget, std::function<void()> apply) : AppearanceKeeper(widget), m_apply(std::move(apply)) {}

protected:
    void apply() override
    {
        m_applying = true;
        m_apply();
        m_applying = false;
    }

private:
    std::function<void()> m_apply;
};

template <typename Keeper>
Keeper* keeperOf(QWidget* widget)
{
    for (QObject* child : widget->children()) {
        if (auto* keeper = dynamic_cast<Keeper*>(child))
            return keeper;
    }
    return nullptr;
}

}  // namespace

QPalette surroundingPalette(const QWidget* widget)
{
    // Not the parent's palette as it stands: while the application palette
    // changes, the window hears of it first and its children only once it
    // has taken the new one, so a parent may still hold the old palette. The
    // application's palette is the new one from the start. A palette set by
    // hand on an ancestor (a preview panel's) wins; palettes that a style
    // sheet rewrote say nothing about the appearance.
    for (const QWidget* ancestor = widget->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (ancestor->testAttribute(Qt::WA_SetPalette) && !ancestor->testAttribute(Qt::WA_StyleSheet))
            return ancestor->palette();
    }
    return QApplication::palette();
}

namespace {

void keepLook(QWidget* widget, const char* className, const std::optional<FieldLook>& look)
{
    if (auto* keeper = keeperOf<FieldLookKeeper>(widget))
        keeper->setLook(look);
    else
        new FieldLookKeeper(widget, className, look);
}

}  // namespace

void applyFieldLook(QWidget* widget, const char* className, const FieldLook& look)
{
    keepLook(widget, className, look);
}

void applyBareFieldLook(QWidget* widget, const char* className)
{
    keepLook(widget, className, std::nullopt);
}

void applySymbolIcon(QAbstractButton* button, const QString& symbol, SymbolColour colour)
{
    if (auto* keeper = keeperOf<SymbolIconKeeper>(button))
        keeper->setSymbol(symbol, std::move(colour));
    else
        new SymbolIconKeeper(button, symbol, std::move(colour));
}

void followAppearance(QWidget* widget, std::function<void()> apply)
{
    new CallbackKeeper(widget, std::move(apply));
}

QFont fieldFont(int size)
{
    QFont font = QApplication::font();
    font.setPixelSize(size);
    return font;
}

QFont fieldLabelFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

QFont monospacedFont(int size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size);
    return font;
}
