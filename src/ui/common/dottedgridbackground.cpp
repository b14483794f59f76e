#include "ui/common/dottedgridbackground.h"

#include "ui/common/canvaspalette.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

DottedGridBackground::DottedGridBackground(double minorSpacing, double majorSpacing, double minorDotRadius,
                                           double majorDotRadius, QWidget* parent)
    : QWidget(parent)
    , m_minorSpacing(minorSpacing)
    , m_majorSpacing(majorSpacing)
    , m_minorDotRadius(minorDotRadius)
    , m_majorDotRadius(majorDotRadius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void DottedGridBackground::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    update();
}

QList<DottedGridBackground::Dot> DottedGridBackground::dots(const QSizeF& size, double minorSpacing,
                                                            double majorSpacing, double minorDotRadius,
                                                            double majorDotRadius)
{
    QList<Dot> result;
    if (!std::isfinite(minorSpacing) || minorSpacing <= 0)
        return result;
    const double width = size.width();
    const double height = size.height();
    if (width < 0 || height < 0)
        return result;
    const auto onMajor = [majorSpacing](double v) { return std::abs(std::fmod(v, majorSpacing)) < 0.5; };
    // Coordinates are multiples of the spacing, not running sums, so long
    // walks do not drift off the major grid.
    for (qint64 i = 0;; ++i) {
        const double x = static_cast<double>(i) * minorSpacing;
        if (x > width)
            break;
        for (qint64 j = 0;; ++j) {
            const double y = static_cast<double>(j) * minorSpacing;
            if (y > height)
                break;
            const bool major = onMajor(x) && onMajor(y);
            result.append(Dot{QPointF(x, y), major ? majorDotRadius : minorDotRadius, major});
        }
    }
    return result;
}

void DottedGridBackground::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_drawn.isNull() || m_drawn.size() != pixels || m_drawn.devicePixelRatio() != ratio || m_drawnDark != m_dark) {
        m_drawn = QPixmap(pixels);
        m_drawn.setDevicePixelRatio(ratio);
        m_drawnDark = m_dark;
        QPainter painter(&m_drawn);
        const Colors palette = colors(m_dark);
        painter.fillRect(rect(), palette.background);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (const Dot& dot : dots(size(), m_minorSpacing, m_majorSpacing, m_minorDotRadius, m_majorDotRadius)) {
            painter.setBrush(dot.isMajor ? palette.majorDot : palette.minorDot);
            painter.drawEllipse(dot.center, dot.radius, dot.radius);
        }
    }
    QPainter painter(this);
    const QRect part = event->rect();
    painter.drawPixmap(part, m_drawn, QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio).toRect());
}

DottedGridBackground::Colors DottedGridBackground::colors(bool dark)
{
    const CanvasPalette& palette = CanvasPalette::forAppearance(dark);
    return {palette.background, palette.gridDotMinor, palette.gridDotMajor};
}
