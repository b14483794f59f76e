#include "ui/canvas/canvasappearance.h"

#include "platform/colorschemeprovider.h"
#include "ui/common/canvaspalette.h"

#include <QWidget>

namespace {

bool canvasPaletteIsDark(const QWidget& widget)
{
    return widget.palette().color(QPalette::Window).lightnessF() < 0.5;
}

}  // namespace

CanvasAppearance::CanvasAppearance(const QWidget& widget, QObject* parent)
    : QObject(parent), m_widget(widget), m_isDark(canvasPaletteIsDark(widget))
{
    CanvasPalette::setCurrent(CanvasPalette::forAppearance(m_isDark));
}

void CanvasAppearance::setColorSchemeProvider(ColorSchemeProvider* provider)
{
    if (m_provider)
        disconnect(m_provider, nullptr, this, nullptr);
    m_provider = provider;
    if (provider)
        connect(provider, &ColorSchemeProvider::colorSchemeChanged, this, [this] { maybeChanged(); });
    maybeChanged();
}

void CanvasAppearance::paletteChanged()
{
    if (!m_provider)
        maybeChanged();
}

void CanvasAppearance::maybeChanged()
{
    const bool dark = m_provider ? m_provider->isDark() : canvasPaletteIsDark(m_widget);
    if (dark == m_isDark && CanvasPalette::currentIsDark() == dark)
        return;
    m_isDark = dark;
    CanvasPalette::setCurrent(CanvasPalette::forAppearance(dark));
    emit changed(dark);
}
