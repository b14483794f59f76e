#include "ui/runs/runningglowoverlay.h"

#include "platform/reducemotionprovider.h"
#include "ui/common/onscreen.h"
#include "ui/runs-model/runstatus.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

RunningGlowOverlay::RunningGlowOverlay(QWidget* host, double cornerRadius, ReduceMotionProvider& motion)
    : QWidget(host), m_cornerRadius(cornerRadius), m_motion(motion), m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kHalfCycleMs);
    m_animation->setEasingCurve(QEasingCurve::InOutSine);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Scrolling moves no event to the overlay: each frame looks whether
        // it is still on screen, and a paint when it comes back restarts it.
        if (!widgetShowsOnScreen(*this)) {
            followScreen();
            return;
        }
        // The breath is drawn in steps (kBreathSteps each way): a frame
        // that lands on the step already drawn would change no pixel, so it
        // draws nothing.
        const int drawn = breathStep(m_breathing);
        m_breathing = value.toDouble();
        if (breathStep(m_breathing) != drawn)
            update();
    });
    // Each way in turn, without end.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_animation->setDirection(m_animation->direction() == QAbstractAnimation::Forward ? QAbstractAnimation::Backward
                                                                                            : QAbstractAnimation::Forward);
        m_animation->start();
    });
    connect(&motion, &ReduceMotionProvider::reduceMotionChanged, this, &RunningGlowOverlay::restart);
    host->installEventFilter(this);
    setGeometry(host->rect());
    hide();
}

void RunningGlowOverlay::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    restart();
}

void RunningGlowOverlay::restart()
{
    // Leaving the breathing state drops it to the faint end; entering starts
    // from there again.
    m_animation->stop();
    m_breathing = 0;
    setVisible(m_running);
    if (m_running)
        raise();
    followScreen();
    update();
}

int RunningGlowOverlay::breathStep(double breathing)
{
    return int(std::lround(std::clamp(breathing, 0.0, 1.0) * kBreathSteps));
}

bool RunningGlowOverlay::isBreathing() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void RunningGlowOverlay::followScreen()
{
    const bool breathe = m_running && !m_motion.reduceMotion() && widgetShowsOnScreen(*this);
    if (breathe == isBreathing())
        return;
    if (breathe) {
        m_breathing = 0;
        m_animation->setDirection(QAbstractAnimation::Forward);
        m_animation->start();
    } else {
        m_animation->stop();
        m_breathing = 0;
    }
}

void RunningGlowOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    followScreen();
}

void RunningGlowOverlay::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    followScreen();
}

bool RunningGlowOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void RunningGlowOverlay::paintEvent(QPaintEvent*)
{
    if (!m_running)
        return;
    // Drawn again after it rested off screen: it breathes from the faint end.
    followScreen();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor blue = standardColor(QStringLiteral("blue"));
    const QRectF shape = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath outline;
    outline.addRoundedRect(shape, m_cornerRadius, m_cornerRadius);
    QColor stroke = blue;
    if (m_motion.reduceMotion()) {
        stroke.setAlphaF(0.4f);
    } else {
        const double b = double(breathStep(m_breathing)) / kBreathSteps;
        // The glow inside the item's bounds: widening faint strokes, their
        // outer halves cut off at the rounded edge (they filled the square
        // corners outside it).
        const double radius = 3 + 4 * b;
        const double glow = 0.1 + 0.25 * b;
        painter.save();
        painter.setClipPath(outline);
        for (int i = int(std::ceil(radius)); i >= 1; --i) {
            QColor ring = blue;
            ring.setAlphaF(float(glow * (1.0 - double(i) / (radius + 1)) / 3.0));
            painter.strokePath(outline, QPen(ring, 1.5 + 2 * i));
        }
        painter.restore();
        stroke.setAlphaF(float(0.18 + (0.55 - 0.18) * b));
    }
    painter.strokePath(outline, QPen(stroke, 1.5));
}
