#include "ui/canvas/connectionrasterlayer.h"

#include <QGraphicsScene>
#include <QGraphicsView>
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
#include <mutex>
#include <vector>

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
// The dashes' pictures of one canvas take at most this much memory: past it
// the period's steps grow beyond a device pixel. A period has at least two
// steps.
constexpr qint64 kDashPicturesBytes = qint64(96) << 20;
// A dash step repaints the squares of this side that a dash crosses. Large
// squares on purpose: a repaint region of many small rectangles costs the
// raster engine more in clipping (spans, handed to its threads) than the
// pixels it spares; on a large flow 16-pixel squares made a step four times
// dearer than 96-pixel ones.
constexpr int kDashTile = 96;

int dashStepsFor(const QTransform& toDevice, const QSize& size)
{
    const qint64 bytes = std::max<qint64>(1, qint64(size.width()) * size.height() * 4);
    const int affordable = int(std::max<qint64>(kDashPicturesBytes / bytes, 2));
    return std::min(connectionDashStepsFor(toDevice), affordable);
}

void scrollImage(QImage& image, QRegion& valid, int dx, int dy)
{
    const int width = image.width();
    const int height = image.height();
    if (std::abs(dx) >= width || std::abs(dy) >= height) {
        valid = QRegion();
        return;
    }
    uchar* bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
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
    valid.translate(dx, dy);
    valid &= QRect(0, 0, width, height);
}

}  // namespace

struct ConnectionRasterLayer::Entry {
    ConnectionFrame frame;
    QTransform toDevice;
    double opacity = 1;
    QRectF deviceBounds;
    const QGraphicsItem* connection = nullptr;
};

// A connection's dash outline as last drawn, and what it was drawn for: its
// ends, the dashes' offset and the transform's scale (its translation does
// not change the outline, so a pan keeps it).
struct ConnectionRasterLayer::Outline {
    QPointF from;
    QPointF to;
    double dashOffset = 0;
    double m11 = 0;
    double m12 = 0;
    double m21 = 0;
    double m22 = 0;
    QPainterPath path;

    bool fits(const Entry& entry) const
    {
        return from == entry.frame.from && to == entry.frame.to && dashOffset == entry.frame.dashOffset
            && m11 == entry.toDevice.m11() && m12 == entry.toDevice.m12() && m21 == entry.toDevice.m21()
            && m22 == entry.toDevice.m22();
    }
};

ConnectionRasterLayer::ConnectionRasterLayer(QGraphicsItem* parent) : QGraphicsObject(parent)
{
    setFlag(ItemUsesExtendedStyleOption);
    setAcceptedMouseButtons(Qt::NoButton);
    if (QVariantAnimation* clock = connectionDashClock())
        m_dashClock = connect(clock, &QVariantAnimation::valueChanged, this, [this] { dashTick(); });
}

ConnectionRasterLayer::~ConnectionRasterLayer()
{
    disconnect(m_dashClock);
    holdConnectionDashClock(this, false);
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
    m_dashAreaStale = true;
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
    m_curves.valid = QRegion();
    for (Picture& picture : m_dashes)
        picture.valid = QRegion();
    m_dashAreaStale = true;
    update();
}

void ConnectionRasterLayer::setCachingEnabled(bool enabled)
{
    m_caching = enabled;
    m_curves = Picture();
    m_dashes.clear();
    invalidate();
}

// One step of the dash clock: while the canvas shows, a step of the period
// that differs from the one shown repaints the parts of the view the dashes
// cross; shown nowhere, the layer lets the clock go.
void ConnectionRasterLayer::dashTick()
{
    if (childItems().isEmpty() || !connectionItemShowsOnScreen(*this)) {
        holdConnectionDashClock(this, false);  // the next paint takes it again
        return;
    }
    if (m_steps > 0 && connectionDashStep(m_steps) == m_step)
        return;
    if (!m_caching || m_dashAreaStale) {
        update();
        return;
    }
    QRegion area;
    for (const QRect& rect : m_dashArea)
        area += QRectF(QPointF(rect.topLeft()) / m_devicePixelRatio, QSizeF(rect.size()) / m_devicePixelRatio)
                    .toAlignedRect();
    m_lastDashRepaint = area;
    if (area.isEmpty())
        return;
    for (QGraphicsView* view : scene()->views())
        view->viewport()->update(area);
}

void ConnectionRasterLayer::prepare(Picture& picture, const QTransform& toDevice, const QSize& size)
{
    // What the image holds can stay where only whole device pixels of
    // offset changed; anything else draws it again.
    const QTransform& was = picture.toDevice;
    bool keeps = picture.image.size() == size && was.m11() == toDevice.m11() && was.m22() == toDevice.m22()
        && was.m12() == toDevice.m12() && was.m21() == toDevice.m21();
    const double shiftX = toDevice.dx() - was.dx();
    const double shiftY = toDevice.dy() - was.dy();
    const int dx = int(std::lround(shiftX));
    const int dy = int(std::lround(shiftY));
    keeps = keeps && std::abs(shiftX - dx) < 1e-6 && std::abs(shiftY - dy) < 1e-6;
    if (!keeps) {
        if (picture.image.size() != size)
            picture.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        picture.valid = QRegion();
    } else if ((dx != 0 || dy != 0) && !picture.valid.isEmpty()) {
        scrollImage(picture.image, picture.valid, dx, dy);
    }
    picture.toDevice = toDevice;
}

void ConnectionRasterLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    const QTransform world = painter->worldTransform();
    const QTransform sceneToView = sceneTransform().inverted() * world;
    const qreal dpr = painter->device()->devicePixelRatioF();
    const QTransform toDevice = sceneToView * QTransform::fromScale(dpr, dpr);
    const QSize size = widget ? QSize(int(std::ceil(widget->width() * dpr)), int(std::ceil(widget->height() * dpr)))
                              : QSize(painter->device()->width(), painter->device()->height());
    m_steps = dashStepsFor(toDevice, size);
    if (!childItems().isEmpty())
        holdConnectionDashClock(this, true, m_steps);
    m_step = connectionDashStep(m_steps);
    m_devicePixelRatio = dpr;
    const double dashOffset = connectionDashOffsetAtStep(m_step, m_steps);
    const auto frames = [&](const QTransform& sceneToDevice) {
        QList<Entry> entries;
        for (QGraphicsItem* child : childItems()) {
            const auto* connection = dynamic_cast<const ConnectionShapeLayer*>(child);
            if (!connection || !connection->isVisible() || !connection->hasPath())
                continue;
            const QTransform itemToDevice = connection->sceneTransform() * sceneToDevice;
            entries.append({connection->frame(dashOffset), itemToDevice, connection->effectiveOpacity(),
                            itemToDevice.mapRect(connection->boundingRect()).adjusted(-2, -2, 2, 2), connection});
        }
        return entries;
    };

    if (!m_caching || !widget || world.type() > QTransform::TxScale) {
        // Each connection straight onto the view, as an item of its own
        // would draw it: every curve, then every connection's dashes.
        painter->save();
        const QList<Entry> entries = frames(sceneToView);
        for (const ConnectionParts parts : {ConnectionParts::Curve, ConnectionParts::Dashes}) {
            for (const Entry& entry : entries) {
                painter->setTransform(entry.toDevice);
                painter->setOpacity(entry.opacity);
                drawConnectionFrame(*painter, entry.frame, parts);
            }
        }
        painter->restore();
        return;
    }

    const QRect imageRect(QPoint(0, 0), size);
    if (m_dashes.size() != m_steps)
        m_dashes = QList<Picture>(m_steps);
    Picture& dashes = m_dashes[m_step];
    prepare(m_curves, toDevice, size);
    prepare(dashes, toDevice, size);
    if (!m_dirty.isEmpty()) {
        const auto forget = [this](Picture& picture) {
            for (const QRectF& rect : std::as_const(m_dirty))
                picture.valid -= picture.toDevice.mapRect(rect).toAlignedRect().adjusted(-2, -2, 2, 2);
        };
        forget(m_curves);
        for (Picture& picture : m_dashes) {
            if (!picture.valid.isEmpty())
                forget(picture);
        }
        m_dirty.clear();
    }

    const QTransform itemToDevice = world * QTransform::fromScale(dpr, dpr);
    const QRect exposed = option ? itemToDevice.mapRect(option->exposedRect).toAlignedRect().adjusted(-1, -1, 1, 1)
                                       & imageRect
                                 : imageRect;
    const QRegion curvesNeeded = QRegion(exposed) - m_curves.valid;
    const QRegion dashesNeeded = QRegion(exposed) - dashes.valid;
    const bool areaStale = m_dashAreaStale || m_dashAreaTransform != toDevice;
    QList<Entry> entries;
    if (!curvesNeeded.isEmpty() || !dashesNeeded.isEmpty() || areaStale)
        entries = frames(toDevice);
    const auto drawn = [](const QRegion& region) {
        qint64 pixels = 0;
        for (const QRect& rect : region)
            pixels += qint64(rect.width()) * rect.height();
        return pixels;
    };
    m_lastDrawnPixels = drawn(curvesNeeded);
    m_lastDrawnDashPixels = drawn(dashesNeeded);
    if (!curvesNeeded.isEmpty()) {
        render(m_curves, curvesNeeded, entries, ConnectionParts::Curve);
        m_curves.valid += curvesNeeded;
    }
    if (!dashesNeeded.isEmpty()) {
        // The curves are current over everything exposed by now.
        render(dashes, dashesNeeded, entries, ConnectionParts::Dashes, &m_curves.image);
        dashes.valid += dashesNeeded;
    }
    if (areaStale) {
        // The squares of the view that some connection's dashes cross: the
        // curve sampled at most 8 device pixels apart, so every point of it
        // lies within 4 pixels of a sample, padded by the dashes' half width
        // and their antialiased edge.
        const int columns = (size.width() + kDashTile - 1) / kDashTile;
        const int rows = (size.height() + kDashTile - 1) / kDashTile;
        std::vector<char> crossed(size_t(columns) * size_t(rows), 0);
        constexpr double pad = 4 + 1 + 2;
        for (const Entry& entry : std::as_const(entries)) {
            if (entry.frame.curveHidden || !entry.deviceBounds.intersects(QRectF(imageRect)))
                continue;
            const QRectF bounds = entry.deviceBounds;
            const int intervals = int(std::clamp((bounds.width() + bounds.height()) * 3 / 8, 8.0, 8192.0));
            for (const QPointF& sample : connectionCurveSamples(entry.frame.from, entry.frame.to, intervals)) {
                const QPointF at = entry.toDevice.map(sample);
                const int left = std::max(0, int(std::floor((at.x() - pad) / kDashTile)));
                const int right = std::min(columns - 1, int(std::floor((at.x() + pad) / kDashTile)));
                const int top = std::max(0, int(std::floor((at.y() - pad) / kDashTile)));
                const int bottom = std::min(rows - 1, int(std::floor((at.y() + pad) / kDashTile)));
                for (int row = top; row <= bottom; ++row)
                    for (int column = left; column <= right; ++column)
                        crossed[size_t(row) * size_t(columns) + size_t(column)] = 1;
            }
        }
        QList<QRect> rects;
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns;) {
                if (!crossed[size_t(row) * size_t(columns) + size_t(column)]) {
                    ++column;
                    continue;
                }
                const int start = column;
                while (column < columns && crossed[size_t(row) * size_t(columns) + size_t(column)])
                    ++column;
                rects.append(QRect(start * kDashTile, row * kDashTile, (column - start) * kDashTile, kDashTile)
                             & imageRect);
            }
        }
        m_dashArea = QRegion();
        m_dashArea.setRects(rects.constData(), int(rects.size()));
        m_dashAreaTransform = toDevice;
        m_dashAreaStale = false;
    }

    painter->save();
    painter->resetTransform();
    painter->setOpacity(1);
    const QRectF target(QPointF(exposed.topLeft()) / dpr, QSizeF(exposed.size()) / dpr);
    painter->drawImage(target, dashes.image, QRectF(exposed));
    painter->restore();
}

void ConnectionRasterLayer::render(Picture& picture, const QRegion& region, const QList<Entry>& entries,
                                   ConnectionParts parts, const QImage* under)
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
    uchar* bits = picture.image.bits();
    const qsizetype stride = picture.image.bytesPerLine();
    // A connection is dashed once: by the first thread that needs its dashes,
    // or not at all where the last outline still fits (a pan's new strips
    // cross connections already dashed for this step). Every thread draws a
    // copy of its own, because a painter builds caches inside the path it
    // draws.
    const bool dashes = parts == ConnectionParts::Dashes;
    std::vector<std::once_flag> outlined(size_t(dashes ? entries.size() : 0));
    std::vector<Outline> outlines(outlined.size());
    std::vector<char> known(outlined.size(), 0);
    if (dashes) {
        if (m_outlines.size() > 2 * entries.size() + 64)
            m_outlines.clear();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const auto kept = m_outlines.constFind(entries[i].connection);
            if (kept != m_outlines.cend() && kept->fits(entries[i])) {
                outlines[size_t(i)] = *kept;
                known[size_t(i)] = 1;
            }
        }
    }
    const auto draw = [&](const QRect& unit) {
        QImage target(bits + unit.top() * stride + unit.left() * 4, unit.width(), unit.height(), stride,
                      QImage::Format_ARGB32_Premultiplied);
        if (under) {
            for (int y = unit.top(); y <= unit.bottom(); ++y)
                std::memcpy(bits + y * stride + unit.left() * 4, under->constScanLine(y) + unit.left() * 4,
                            size_t(unit.width()) * 4);
        } else {
            target.fill(Qt::transparent);
        }
        QPainter painter(&target);
        const QTransform shift = QTransform::fromTranslate(-unit.left(), -unit.top());
        const QRectF area(unit);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const Entry& entry = entries[i];
            if (!entry.deviceBounds.intersects(area))
                continue;
            painter.setTransform(entry.toDevice * shift);
            painter.setOpacity(entry.opacity);
            if (!dashes) {
                drawConnectionFrame(painter, entry.frame, parts);
                continue;
            }
            if (!known[size_t(i)]) {
                std::call_once(outlined[size_t(i)], [&] {
                    const QTransform& t = entry.toDevice;
                    outlines[size_t(i)] = {entry.frame.from, entry.frame.to, entry.frame.dashOffset, t.m11(), t.m12(),
                                           t.m21(),          t.m22(),        connectionDashOutline(entry.frame, t)};
                });
            }
            QPainterPath own;
            own.addPath(outlines[size_t(i)].path);
            drawConnectionDashes(painter, entry.frame, own);
        }
    };
    // A pool kept busy by long work elsewhere would hold the frame up: then
    // the GUI thread draws the bands itself, handing its spans off as before.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int idle = pool->maxThreadCount() - pool->activeThreadCount();
    const auto keepOutlines = [&] {
        for (size_t i = 0; i < outlines.size(); ++i) {
            if (!known[i] && !outlines[i].path.isEmpty())
                m_outlines.insert(entries[qsizetype(i)].connection, outlines[i]);
        }
    };
    if (idle <= 0) {
        for (const QRect& unit : std::as_const(units))
            draw(unit);
        keepOutlines();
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
    keepOutlines();
}
