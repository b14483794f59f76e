#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>
#include <QTransform>

class CanvasView;

// While a zoom gesture (Control and the wheel, or a pinch) runs, the canvas
// shows its last sharp frame scaled to the new camera instead of drawing
// every card, connection and dot again at each step; once the gesture has
// rested for kRestMilliseconds it draws sharp. Any other change of camera, a
// press, a resize or hiding the view ends the preview at once.
class CanvasZoomPreview final : public QObject {
    Q_OBJECT
public:
    static constexpr int kRestMilliseconds = 150;

    explicit CanvasZoomPreview(CanvasView& view);

    bool isActive() const { return !m_frame.isNull(); }
    // The zoom has rested: the next paint is sharp.
    void settle();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cameraChanged();
    void paint(const QRegion& region);

    CanvasView& m_view;
    QTransform m_sharpCamera;  // the camera of the last sharp frame
    QImage m_frame;            // that frame, while the preview lasts
    QTimer m_rest;
    bool m_inZoomGesture = false;  // while a gesture's event is handled
};
