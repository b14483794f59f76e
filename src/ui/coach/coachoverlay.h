#pragma once

#include "platform/required.h"
#include "ui/coach/coachstate.h"
#include "ui/coach/coachwindow.h"
#include "ui/common/uiclock.h"
#include "ui/common/uitween.h"

#include <QEasingCurve>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CoachAnchorWatcher;
class CoachTourController;
class ReduceMotionProvider;
class Workflow;

// The breathing ring around the element a step talks about: a rounded
// rectangle stroked 2 points wide along the inside of its edge, easing for
// ever between 85 % opacity at its own size and 45 % scaled by 1.06, 1.2 s
// each way (still at the first look while motion is reduced). Around a whole
// panel, 6 % would reach far over its neighbours: the breath reaches at most
// kMaxGrowth points past each edge.
struct CoachPulseRing {
    static constexpr double kCornerRadius = 8;
    static constexpr double kLineWidth = 2;
    static constexpr double kHalfPeriod = 1.2;
    static constexpr double kMaxGrowth = 3;

    struct Look {
        double opacity;
        double scale;
    };
    // The look `seconds` after the ring came into view.
    static Look look(double seconds, bool reduceMotion);
    static void paint(QPainter& painter, const QRectF& rect, Look look);
};

// The layer that paints under the card: the dimming of the welcome and
// closing cards, the ring, and the card's shadow. Takes no clicks: they reach
// the window beneath.
class CoachDimLayer final : public QWidget {
    Q_OBJECT
public:
    explicit CoachDimLayer(QWidget* parent = nullptr);

    void setDimmed(bool dimmed);
    bool isDimmed() const { return m_dimmed; }
    void setRing(std::optional<QRectF> rect, CoachPulseRing::Look look);
    std::optional<QRectF> ring() const { return m_ring; }
    void setCardShadow(std::optional<QRectF> card);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_dimmed = false;
    std::optional<QRectF> m_ring;
    CoachPulseRing::Look m_look{0.85, 1.0};
    std::optional<QRectF> m_cardShadow;
};

// The tour over the main window's content: hidden while the tour is dormant;
// the welcome and closing cards in the middle over a dimmed window; a step's
// card beside the element its anchor names, with the ring around it, or low
// in the middle when no visible widget publishes that anchor. The card is the
// only thing that takes clicks. It follows the published elements as they
// appear, go and move, and slides to a new place on a spring when the tour's
// state changes.
class CoachOverlay final : public QObject {
    Q_OBJECT
public:
    static constexpr double kBelowGap = 12;
    static constexpr double kEdgePadding = 24;
    static constexpr double kHalfWidth = 170;
    static constexpr double kHalfHeight = 105;
    static constexpr double kSpringResponse = 0.4;
    static constexpr double kSpringDamping = 0.85;

    struct Dependencies {
        Required<CoachTourController> controller;
        UiClock clock;
        Required<const ReduceMotionProvider> reduceMotion;
    };

    // Lays itself over `host`; `onShowMeHow` asks for a step to be performed.
    CoachOverlay(QWidget* host, Dependencies dependencies, std::function<void(CoachStep)> onShowMeHow,
                 QObject* parent = nullptr);
    ~CoachOverlay() override;

    // Where the step card's centre goes for an element in an area of `size`:
    // beside the element (right, else left) level with its middle, else
    // below it, else above it, else the middle; kept 24 points from the
    // sides. The first of those that covers none of `avoid` wins, a card
    // beside the element sliding along its side as little as it must; when
    // none is clear, the first. Without an element: centred low in the area.
    static QPointF cardCenter(const std::optional<QRectF>& element, const QSizeF& size,
                              const QList<QRectF>& avoid = {}, double belowGap = kBelowGap,
                              double edgePadding = kEdgePadding);
    // What the step card should not cover (the open flow's node cards), in
    // the host's coordinates, read at each placement.
    void setAvoidedAreas(std::function<QList<QRectF>()> areas) { m_avoidedAreas = std::move(areas); }
    // The card's spring as an easing curve, and its length.
    static QEasingCurve springCurve();
    static int springDurationMs();

    // The flow open in the editor (none on the library): when it is the
    // tour's, the drag steps' cards answer a node of the wrong kind.
    void setOpenFlow(Workflow* flow);

    CoachDimLayer* layer() const { return m_layer; }
    CoachWindow* card() const { return m_card; }
    // The element rectangle of the current step, when one is published.
    std::optional<QRectF> anchorRect() const;
    // Ends a running slide at its target.
    void finishAnimations();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stateChanged();
    void resolveAnchors();
    void relayout();
    void refreshCard();
    void pulse();
    void startPulse();

    QPointer<QWidget> m_host;
    CoachTourController& m_controller;
    UiClock m_clock;
    const ReduceMotionProvider& m_reduceMotion;
    std::function<void(CoachStep)> m_onShowMeHow;
    // Children of the host, which may go first when the window closes.
    QPointer<CoachDimLayer> m_layer;
    QPointer<CoachWindow> m_card;
    std::unique_ptr<CoachAnchorWatcher> m_watcher;
    QPointer<QWidget> m_anchor;
    QPointer<Workflow> m_openFlow;
    QMetaObject::Connection m_openFlowNodes;
    QString m_shownKey;
    // The slide between two places: from the old centre and ring to the new.
    std::unique_ptr<UiTween> m_slide;
    double m_slideProgress = 1;
    QPointF m_fromCenter;
    std::optional<QRectF> m_fromRing;
    QPointF m_lastCenter;
    std::function<QList<QRectF>()> m_avoidedAreas;
    std::optional<QRectF> m_lastRing;
    const QUuid m_pulseTimer = QUuid::createUuid();
    double m_pulseStart = 0;
};
