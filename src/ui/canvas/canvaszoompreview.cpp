#include "ui/canvas/canvaszoompreview.h"

#include "ui/canvas/canvasview.h"

#include <QEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

CanvasZoomPreview::CanvasZoomPreview(CanvasView& view) : QObject(&view), m_view(view), m_sharpCamera(view.transform())
{
    m_rest.setSingleShot(true);
    m_rest.setInterval(kRestMilliseconds);
    connect(&m_rest, &QTimer::timeout, this, &CanvasZoomPreview::settle);
    connect(&view, &CanvasView::cameraApplied, this, &CanvasZoomPreview::cameraChanged);
    view.viewport()->installEventFilter(this);
}

void CanvasZoomPreview::settle()
{
    m_rest.stop();
    m_sharpCamera = m_view.transform();
    if (m_frame.isNull())
        return;
    m_frame = QImage();
    m_view.viewport()->update();
}

void CanvasZoomPreview::cameraChanged()
{
    const QTransform camera = m_view.transform();
    if (!m_inZoomGesture) {
        settle();
        return;
    }
    if (!isActive()) {
        const bool zoomed = camera.m11() != m_sharpCamera.m11() || camera.m22() != m_sharpCamera.m22();
        QWidget* viewport = m_view.viewport();
        if (!zoomed || !viewport->isVisible() || viewport->width() <= 0 || viewport->height() <= 0) {
            m_sharpCamera = camera;
            return;
        }
        // The frame the last camera showed, drawn from what every layer
        // keeps for it.
        const auto place = [this](const QTransform& at) {
            m_view.setTransform(at);
            m_view.horizontalScrollBar()->setValue(0);
            m_view.verticalScrollBar()->setValue(0);
        };
        const qreal dpr = viewport->devicePixelRatioF();
        QImage frame(viewport->size() * dpr, QImage::Format_ARGB32_Premultiplied);
        frame.setDevicePixelRatio(dpr);
        frame.fill(m_view.backgroundBrush().color());
        place(m_sharpCamera);
        viewport->render(&frame);
        place(camera);
        m_frame = std::move(frame);
    }
    m_rest.start();
    m_view.viewport()->update();
}

void CanvasZoomPreview::paint(const QRegion& region)
{
    QPainter painter(m_view.viewport());
    painter.setClipRegion(region);
    painter.fillRect(region.boundingRect(), m_view.backgroundBrush());
    // A view point of the kept frame shows its scene point, which the new
    // camera puts elsewhere.
    painter.setTransform(m_sharpCamera.inverted() * m_view.transform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QPointF(0, 0), m_frame);
}

bool CanvasZoomPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_view.viewport())
        return false;
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::NativeGesture: {
        // The camera change this event makes, before the event loop turns
        // again, is a step of the gesture.
        const bool zoom = event->type() == QEvent::Wheel
            ? bool(static_cast<QWheelEvent*>(event)->modifiers() & Qt::ControlModifier)
            : static_cast<QNativeGestureEvent*>(event)->gestureType() == Qt::ZoomNativeGesture;
        if (zoom && !m_inZoomGesture) {
            m_inZoomGesture = true;
            QMetaObject::invokeMethod(this, [this] { m_inZoomGesture = false; }, Qt::QueuedConnection);
        }
        return false;
    }
    case QEvent::Paint:
        if (!isActive())
            return false;
        paint(static_cast<QPaintEvent*>(event)->region());
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::Resize:
    case QEvent::Hide:
        settle();
        return false;
    default:
        return false;
    }
}
