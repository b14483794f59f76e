#include "ui/inspector-kit/fieldstyle.h"

#include "ui/common/themecolor.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QPointer>
#include <QWidget>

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

// Re-applies the style sheet when the palette changes (light and dark).
class FieldLookKeeper final : public QObject {
public:
    FieldLookKeeper(QWidget* widget, const char* className, FieldLook look)
        : QObject(widget), m_widget(widget), m_className(className), m_look(std::move(look))
    {
        apply();
        widget->installEventFilter(this);
    }
    void setLook(const FieldLook& look)
    {
        m_look = look;
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget && event->type() == QEvent::PaletteChange && !m_applying)
            apply();
        return false;
    }

private:
    void apply()
    {
        m_applying = true;
        // The application palette, not the widget's (which a style sheet
        // rewrites), says light or dark.
        const QPalette palette = m_widget->parentWidget() ? m_widget->parentWidget()->palette() : QApplication::palette();
        m_widget->setStyleSheet(fieldStyleSheet(m_className, palette, m_look));
        m_applying = false;
    }

    QPointer<QWidget> m_widget;
    const char* m_className;
    FieldLook m_look;
    bool m_applying = false;
};

}  // namespace

void applyFieldLook(QWidget* widget, const char* className, const FieldLook& look)
{
    for (QObject* child : widget->children()) {
        if (auto* keeper = dynamic_cast<FieldLookKeeper*>(child)) {
            keeper->setLook(look);
            return;
        }
    }
    new FieldLookKeeper(widget, className, look);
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
