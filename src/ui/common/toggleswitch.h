#pragma once

#include <QAbstractButton>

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

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Size m_size;
};
