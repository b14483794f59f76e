#pragma once

#include <QObject>
#include <QPointer>

class ColorSchemeProvider;
class QWidget;

// Whether a canvas shows dark or light: the colour scheme provider's answer
// when one is set, else the lightness of the widget's palette. It keeps the
// canvases' shared palette (CanvasPalette) in that appearance and announces
// a switch once, when the answer or the shared palette differ from it.
class CanvasAppearance final : public QObject {
    Q_OBJECT
public:
    explicit CanvasAppearance(const QWidget& widget, QObject* parent = nullptr);

    bool isDark() const { return m_isDark; }
    void setColorSchemeProvider(ColorSchemeProvider* provider);
    // The widget's palette changed; it counts only without a provider.
    void paletteChanged();

signals:
    void changed(bool dark);

private:
    void maybeChanged();

    const QWidget& m_widget;
    QPointer<ColorSchemeProvider> m_provider;
    bool m_isDark = true;
};
