#pragma once

#include <QAbstractButton>

class QPainter;

// A small on/off switch in the platform's accent colour (the palette's
// Highlight), in the regular size or the mini size of dense bars.
class ToggleSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { Regular, Mini };

    explicit ToggleSwitch(QWidget* parent = nullptr) : ToggleSwitch(Size::Regular, parent) {}
    explicit ToggleSwitch(Size size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    Size switchSize() const { return m_size; }

    // The switch's look drawn into `track` (lists draw their rows' switches
    // without a widget each).
    static void paint(QPainter& painter, const QRectF& track, bool checked, bool enabled, const QPalette& palette,
                      Size size = Size::Regular);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Size m_size;
};
