#include "ui/canvas/connectionrasterlayer.h"

#include "ui/canvas/connectionshapelayer.h"

#include <QPainter>
#include <QSemaphore>
#include <QStyleOptionGraphicsItem>
#include <QThread>
#include <QThreadPool>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The scene is far larger than any flow; the layer answers for all of it and
// draws only what is exposed.
constexpr double kExtent = 1e7;
// Past this many changed rectangles before a frame, the next frame draws
// everything (a hidden canvas under a long run keeps no growing list).
constexpr qsizetype kMaxDirtyRects = 256;
// A band is at least this tall and this large: every connection crossing a
// band is outlined again for it, so thin strips (a pan's) stay whole.
constexpr int kMinBandRows = 64;
constexpr int kMinBandPixels = 128 * 1024;

}  // namespace

struct ConnectionRasterLayer::Entry {
    ConnectionFrame frame;
    QTransform toDevice;
    double opacity = 1;
    QRectF deviceBounds;
};

ConnectionRasterLayer::ConnectionRasterLayer(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    setFlag(ItemUsesExtendedStyleOption);
    setAcceptedMouseButtons(Qt::NoButton);
    // The dashes move on every connection while it shows: one repaint per
    // tick of the shared clock, whatever the number of connections.
    if (QVariantAnimation* clock = connectionDashClock())
        m_dashClock = connect(clock, &QVariantAnimation::valueChanged, this, [this] {
            if (!childItems().isEmpty())
                update();
        });
}

ConnectionRasterLayer::~ConnectionRasterLayer()
{
    disconnect(m_dashClock);
    // The connections tell this layer what they covered as they go: they go
    // while it is still whole.
    const QList<QGraphicsItem*> children = childItems();
    for (QGraphicsItem* child : children)
        delete child;
}

QRectF ConnectionRasterLayer::boundingRect() const
{
    return {-kExtent, -kExtent, 2 * kExtent, 2 * kExtent};
}

void ConnectionRasterLayer::markDirty(const QRectF& sceneRect)
{
    if (sceneRect.isEmpty())
        return;
    if (m_dirty.size() >= kMaxDirtyRects) {
        invalidate();
        return;
    }
    m_dirty.append(sceneRect);
    update(mapRectFromScene(sceneRect));
}

void ConnectionRasterLayer::invalidate()
{
    m_dirty.clear();
    m_valid = QRegion();
    update();
}

void ConnectionRasterLayer::setCachingEnabled(bool enabled)
{
    m_caching = enabled;
    m_image = QImage();
    invalidate();
}

void ConnectionRasterLayer::scroll(int dx, int dy)
{
    const int width = m_image.width();
    const int height = m_image.height();
    if (std::abs(dx) >= width || std::abs(dy) >= height) {
        m_valid = QRegion();
        return;
    }
    uchar* bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    const int x0 = std::max(0, dx);
    const int x1 = std::min(width, width + dx);
    const auto moveRow = [&](int y) {
        std::memmove(bits + y * stride + x0 * 4, bits + (y - dy) * stride + (x0 - dx) * 4, size_t(x1 - x0) * 4);
    };
    // Rows move away from the side they came from, so no source row is
    // overwritten before it is read.
    if (dy > 0) {
        for (int y = height - 1; y >= dy; --y)
            moveRow(y);
    } else {
        for (int y = 0; y < height + dy; ++y)
            moveRow(y);
    }
    m_valid.translate(dx, dy);
    m_valid &= QRect(0, 0, width, height);
}

void ConnectionRasterLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    const double dashOffset = ConnectionShapeLayer::currentDashOffset();
    const QTransform world = painter->worldTransform();
    const QTransform sceneToView = sceneTransform().inverted() * world;
    const auto frames = [&](const QTransform& sceneToDevice) {
        QList<Entry> entries;
        for (QGraphicsItem* child : childItems()) {
            const auto* connection = dynamic_cast<const ConnectionShapeLayer*>(child);
            if (!connection || !connection->isVisible() || !connection->hasPath())
                continue;
            const QTransform toDevice = connection->sceneTransform() * sceneToDevice;
            entries.append({connection->frame(dashOffset), toDevice, connection->effectiveOpacity(),
                            toDevice.mapRect(connection->boundingRect()).adjusted(-2, -2, 2, 2)});
        }
        return entries;
    };

    if (!m_caching || !widget || world.type() > QTransform::TxScale) {
        // Each connection straight onto the view, as an item of its own
        // would draw it.
        painter->save();
        for (const Entry& entry : frames(sceneToView)) {
            painter->setTransform(entry.toDevice);
            painter->setOpacity(entry.opacity);
            drawConnectionFrame(*painter, entry.frame);
        }
        painter->restore();
        return;
    }

    const qreal dpr = painter->device()->devicePixelRatioF();
    const QTransform toDevice = sceneToView * QTransform::fromScale(dpr, dpr);
    const QSize size(int(std::ceil(widget->width() * dpr)), int(std::ceil(widget->height() * dpr)));
    const QRect imageRect(QPoint(0, 0), size);

    // What the image holds can stay where only whole device pixels of
    // offset changed; anything else draws it again.
    bool keeps = m_image.size() == size && m_dashOffset == dashOffset && m_toDevice.m11() == toDevice.m11()
        && m_toDevice.m22() == toDevice.m22() && m_toDevice.m12() == toDevice.m12()
        && m_toDevice.m21() == toDevice.m21();
    const double shiftX = toDevice.dx() - m_toDevice.dx();
    const double shiftY = toDevice.dy() - m_toDevice.dy();
    const int dx = int(std::lround(shiftX));
    const int dy = int(std::lround(shiftY));
    keeps = keeps && std::abs(shiftX - dx) < 1e-6 && std::abs(shiftY - dy) < 1e-6;
    if (!keeps) {
        if (m_image.size() != size)
            m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        m_valid = QRegion();
    } else if (dx != 0 || dy != 0) {
        scroll(dx, dy);
    }
    m_toDevice = toDevice;
    m_dashOffset = dashOffset;
    for (const QRectF& rect : std::as_const(m_dirty))
        m_valid -= toDevice.mapRect(rect).toAlignedRect().adjusted(-2, -2, 2, 2);
    m_dirty.clear();

    const QTransform itemToDevice = world * QTransform::fromScale(dpr, dpr);
    const QRect exposed = option ? itemToDevice.mapRect(option->exposedRect).toAlignedRect().adjusted(-1, -1, 1, 1)
                                       & imageRect
                                 : imageRect;
    const QRegion needed = QRegion(exposed) - m_valid;
    m_lastDrawnPixels = 0;
    if (!needed.isEmpty()) {
        render(needed, frames(toDevice));
        m_valid += needed;
        for (const QRect& rect : needed)
            m_lastDrawnPixels += qint64(rect.width()) * rect.height();
    }

    painter->save();
    painter->resetTransform();
    painter->setOpacity(1);
    painter->drawImage(QRectF(QPointF(exposed.topLeft()) / dpr, QSizeF(exposed.size()) / dpr), m_image,
                       QRectF(exposed));
    painter->restore();
}

void ConnectionRasterLayer::render(const QRegion& region, const QList<Entry>& entries)
{
    // Each rectangle of the region, cut into bands, is drawn as an image of
    // its own over the same pixels: the rasterizer then covers only that
    // rectangle (a clip would still rasterize every curve across the whole
    // view), and a whole curve moved by whole pixels rasterizes to the same
    // pixels. The bands go to the global pool's threads while the GUI thread
    // waits: there the raster engine fills its spans in place instead of
    // handing each batch on again.
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 8);
    QList<QRect> units;
    for (const QRect& rect : region) {
        const int bands = std::clamp(std::min(rect.height() / kMinBandRows,
                                              int(qint64(rect.width()) * rect.height() / kMinBandPixels)),
                                     1, threads);
        for (int band = 0; band < bands; ++band) {
            const int top = rect.top() + rect.height() * band / bands;
            const int bottom = rect.top() + rect.height() * (band + 1) / bands;
            units.append(QRect(rect.left(), top, rect.width(), bottom - top));
        }
    }
    uchar* bits = m_image.bits();
    const qsizetype stride = m_image.bytesPerLine();
    const auto draw = [&](const QRect& unit) {
        QImage target(bits + unit.top() * stride + unit.left() * 4, unit.width(), unit.height(), stride,
                      QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        const QTransform shift = QTransform::fromTranslate(-unit.left(), -unit.top());
        const QRectF area(unit);
        for (const Entry& entry : entries) {
            if (!entry.deviceBounds.intersects(area))
                continue;
            painter.setTransform(entry.toDevice * shift);
            painter.setOpacity(entry.opacity);
            drawConnectionFrame(painter, entry.frame);
        }
    };
    // A pool kept busy by long work elsewhere would hold the frame up: then
    // the GUI thread draws the bands itself, handing its spans off as before.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int idle = pool->maxThreadCount() - pool->activeThreadCount();
    if (idle <= 0) {
        for (const QRect& unit : std::as_const(units))
            draw(unit);
        return;
    }
    const int tasks = int(std::min<qsizetype>(std::min(threads, idle), units.size()));
    QSemaphore done;
    for (int task = 0; task < tasks; ++task) {
        pool->start(
            [&, task] {
                for (qsizetype i = task; i < units.size(); i += tasks)
                    draw(units[i]);
                done.release();
            },
            1);
    }
    done.acquire(tasks);
}
