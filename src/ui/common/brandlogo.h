#pragma once

#include <QImage>
#include <QWidget>

class IconController;

// The application's logo in a square, rendered light or dark by the icon
// choice (System follows the widget's own appearance). Each rendering is made
// once per process and then served from a cache.
class BrandLogo : public QWidget {
    Q_OBJECT
public:
    BrandLogo(IconController& icons, int size, QWidget* parent = nullptr);

    // Whether the widget shows the dark rendering now.
    bool showsDark() const;
    static QImage logoImage(bool dark);

    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    IconController& m_icons;
    int m_size;
};
