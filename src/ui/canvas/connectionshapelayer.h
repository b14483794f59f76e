#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <QVariantAnimation>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QPointer>

#include "ui/canvas/keyedanimations.h"

#include <optional>

class ConnectionRasterLayer;
class QPainter;
class QVariantAnimation;


// The curve from an outlet's centre to an inlet's centre: horizontal
// tangents at both ends, pulled out by half the horizontal distance (at
// least 50 points).
QPainterPath connectionCurve(const QPointF& from, const QPointF& to);
// The points of the curve at t = 0, 1/intervals, …, 1: by default the 21
// points the canvas tests a curve by.
QList<QPointF> connectionCurveSamples(const QPointF& from, const QPointF& to, int intervals = 20);

// The one clock that moves every connection's dashes (a dash period each
// 0.8 s, without end); none before the application exists. It runs only
// while something on screen holds it and the dashes may move: a canvas in a
// hidden or minimised window lets it go at its next tick, and its next paint
// takes it again. A holder names the steps it cuts the period into, and the
// clock moves on only as often as the finest of them needs.
QVariantAnimation* connectionDashClock();
void holdConnectionDashClock(const QObject* holder, bool hold, int steps = 48);
bool connectionDashClockRunning();
// Off (Reduce Motion, or a test that wants still dashes): the clock stays
// paused where it is.
void setConnectionDashesMoving(bool moving);
bool connectionDashesMoving();
// Whether an item shows in a visible, unminimised and exposed view.
bool connectionItemShowsOnScreen(const QGraphicsItem& item);
// The dash period cut into `steps` equal steps: the step the clock shows now,
// and the dash offset (in pen widths, as a frame takes it) of a step.
int connectionDashStep(int steps);
double connectionDashOffsetAtStep(int step, int steps);
// Device pixels per dash period under a transform.
double connectionDashPeriodPixels(const QTransform& toDevice);
// The steps a picture under a transform cuts the dash period into: one per
// device pixel of it (finer steps change no pixel), at least two and at most
// one per frame of a 60 Hz display.
int connectionDashStepsFor(const QTransform& toDevice);

// What one connection draws in one frame, as plain values read on the GUI
// thread: any thread may draw it, and it names no path so that no path's
// lazily built caches are shared between threads.
struct ConnectionFrame {
    QPointF from;
    QPointF to;
    double fade = 1;
    QColor haloRing;  // invalid: no halo
    QColor glow;      // invalid: no glow
    bool curveHidden = false;
    QColor curve;
    double curveWidth = 2;
    QColor dash;
    double dashOffset = 0;
    std::optional<double> grownTo;  // a hidden curve drawn in up to this fraction
    std::optional<std::pair<double, double>> pulse;
    QColor pulseColor;
};
// What of a frame to draw: all of it in the look's own order, or the curve
// with its halo, glow and pulse alone, or the moving dashes alone (a layer of
// their own over the curves).
enum class ConnectionParts { All, Curve, Dashes };
// Draws the frame in item coordinates, at the painter's opacity.
void drawConnectionFrame(QPainter& painter, const ConnectionFrame& frame, ConnectionParts parts = ConnectionParts::All);
// The dashes alone in two halves: their outline in item coordinates (it
// depends on the transform's scale only, so one outline serves every part of
// a picture drawn under translations of the same transform), and that outline
// filled as the dashes of `frame`.
QPainterPath connectionDashOutline(const ConnectionFrame& frame, const QTransform& toDevice);
void drawConnectionDashes(QPainter& painter, const ConnectionFrame& frame, const QPainterPath& outline);

// One connection of the flow: a curve in the source port's colour with dashes
// that move along it for as long as it is shown, dimmed through a disabled
// node; a selected one is blue and wider, a lit one (streaming, or part of
// the run being shown) teal with a halo. Looks take precedence in that
// order: lit over selected over resting. A bright pulse runs along it when
// its target starts to receive, and a new one drawn by the flow builder
// grows from its outlet.
class ConnectionShapeLayer final : public QGraphicsObject {
    Q_OBJECT
public:
    explicit ConnectionShapeLayer(QGraphicsItem* parent = nullptr);
    ~ConnectionShapeLayer() override;

    // Set before the path: the colours depend on it.
    bool passesThroughDisabledNode = false;
    bool isSelected = false;

    void updatePath(const QPointF& from, const QPointF& to, const std::optional<QColor>& color);
    void updateSelectionAppearance();
    void setStreamingActive(bool active);
    bool isStreamingActive() const { return m_isStreamingActive; }
    // A lit segment from the outlet to the inlet: its head arrives after
    // `duration` seconds, its tail 15 % later.
    void playFlowPulse(double duration);
    void playPulse(double duration) { playFlowPulse(duration); }
    // The flow builder's arrival: a plain fade, or the curve drawn in from
    // its outlet over `duration` seconds.
    void animateGrowth(bool fade, double duration);

    QPointF from() const { return m_from; }
    QPointF to() const { return m_to; }
    bool hasPath() const { return m_hasPath; }
    const QPainterPath& path() const { return m_path; }

    // The looks as they stand (model values, without running animations).
    QColor baseStrokeColor() const { return m_baseStroke; }
    QColor strokeColor() const { return m_curveStroke; }
    double curveLineWidth() const { return m_curveWidth; }
    QColor dashColor() const { return m_dashColor; }
    QColor glowStrokeColor() const { return m_glowStroke; }
    QColor glowShadowColor() const { return m_glowShadowColor; }
    double glowShadowOpacity() const { return m_glowShadowOpacity; }
    bool isCurveHidden() const { return m_curveHidden; }

    KeyedAnimations& animations() { return m_animations; }
    QVariantAnimation* pulseAnimation() const { return m_animations.animation(QStringLiteral("flowPulse")); }
    int pulseCount() const { return m_pulseCount; }
    // The pulse's lit stretch as fractions of the curve (tail, head), or none.
    std::optional<std::pair<double, double>> pulseSpan() const;

    // This frame's looks, with the dashes at `dashOffset`.
    ConnectionFrame frame(double dashOffset) const;
    // The dash offset the shared clock shows now.
    static double currentDashOffset();

    QRectF boundingRect() const override { return m_bounds; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    // The looks a restyle can change (animations repaint on their own).
    struct Look {
        QColor curve, dash, glow, shadow;
        double width = 0, shadowOpacity = 0;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    void applyResting();
    void attachTo(QGraphicsItem* parent);
    void dashTick();
    // Repaints what the connection covers: through the shared layer that
    // draws it, or as an item of its own.
    void changed();

    QPointF m_from;
    QPointF m_to;
    bool m_hasPath = false;
    QPainterPath m_path;
    QRectF m_bounds;
    bool m_isStreamingActive = false;
    QColor m_baseStroke;
    QColor m_curveStroke;
    double m_curveWidth = 2;
    QColor m_dashColor;
    QColor m_glowStroke;
    QColor m_glowShadowColor;
    double m_glowShadowOpacity = 0;
    bool m_curveHidden = false;
    QColor m_pulseColor;
    double m_pulseDuration = 0;
    int m_pulseCount = 0;
    KeyedAnimations m_animations;
    QMetaObject::Connection m_dashClock;
    ConnectionRasterLayer* m_raster = nullptr;
    // Drawn as an item of its own: the steps its last paint cut the dash
    // period into, and the step it drew.
    int m_dashSteps = 0;
    int m_dashStep = -1;
};

// The dashed curve that follows the pointer while a connection is drawn; red
// over a port that would refuse it.
class DragConnectionShapeLayer final : public QGraphicsPathItem {
public:
    explicit DragConnectionShapeLayer(QGraphicsItem* parent = nullptr);
    void updatePath(const QPointF& from, const QPointF& to, bool isValid);
    bool isValid() const { return m_isValid; }

private:
    bool m_isValid = true;
};

// The selection rectangle while it is dragged.
class RubberBandLayer final : public QGraphicsRectItem {
public:
    explicit RubberBandLayer(QGraphicsItem* parent = nullptr);
};
