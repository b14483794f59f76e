#include "ui/common/brandlogo.h"

#include "ui/common/appearance.h"
#include "ui/common/glasscard.h"

#include <QEvent>
#include <QHash>
#include <QPainter>

BrandLogo::BrandLogo(IconController& icons, int size, QWidget* parent) : QWidget(parent), m_icons(icons), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&m_icons, &IconController::iconAppearanceChanged, this, qOverload<>(&QWidget::update));
}

bool BrandLogo::showsDark() const
{
    switch (m_icons.iconAppearance()) {
    case IconAppearance::Dark: return true;
    case IconAppearance::Light: return false;
    case IconAppearance::System: break;
    }
    return paletteIsDark(palette());
}

QImage BrandLogo::logoImage(bool dark)
{
    // Main thread only, like every view.
    static QHash<bool, QImage> cache;
    auto it = cache.constFind(dark);
    if (it != cache.constEnd())
        return *it;
    QImage image = logoArtwork(dark, 256);
    cache.insert(dark, image);
    return image;
}

void BrandLogo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, m_size, m_size), logoImage(showsDark()));
}

void BrandLogo::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        update();
    QWidget::changeEvent(event);
}
