#include "ui/runs/pipelinedotsview.h"

#include "catalog/nodetyperegistry.h"
#include "engine/runregistry.h"
#include "model/workflow.h"
#include "platform/reducemotionprovider.h"
#include "ui/common/onscreen.h"
#include "ui/common/themecolor.h"
#include "ui/runs-model/runstatus.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace PipelineDots;

PipelineDotsView::PipelineDotsView(Workflow& workflow, Size size, RunRegistry& registry, const NodeTypeRegistry& types,
                                   ReduceMotionProvider& motion, UiClock clock, QWidget* parent)
    : QWidget(parent), m_workflow(workflow), m_size(size), m_registry(registry), m_types(types), m_motion(motion),
      m_clock(clock)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&workflow, &Workflow::nodesChanged, this, &PipelineDotsView::rebuild);
    connect(&workflow, &Workflow::connectionsChanged, this, &PipelineDotsView::rebuild);
    connect(&registry, &RunRegistry::activeRunsChanged, this, &PipelineDotsView::followRegistry);
    connect(&motion, &ReduceMotionProvider::reduceMotionChanged, this, &PipelineDotsView::updateAnimation);
    rebuild();
}

PipelineDotsView::~PipelineDotsView()
{
    if (m_animating)
        m_clock.scheduler->cancel(m_frameTimer);
}

void PipelineDotsView::setRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    m_progress = m_running ? m_registry.activeRun(m_workflow.id()) : std::nullopt;
    m_movesUntil = 0;
    updateAnimation();
    update();
}

void PipelineDotsView::followRegistry()
{
    // Only a running flow's dots show its run: another flow's run starting,
    // ending or moving on leaves these as they are.
    if (!m_running)
        return;
    std::optional<RunRegistry::RunProgress> progress = m_registry.activeRun(m_workflow.id());
    if (progress == m_progress)
        return;
    if (m_progress && !progress)
        m_movesUntil = (std::floor(m_clock.now() / kSweepSeconds) + 1) * kSweepSeconds;
    m_progress = std::move(progress);
    updateAnimation();
}

bool PipelineDotsView::moves() const
{
    return m_running && !m_motion.reduceMotion() && (m_progress || (hasTrack() && m_clock.now() < m_movesUntil));
}

bool PipelineDotsView::hasTrack() const
{
    return m_dots.inRunOrder && visibleDots(m_dots.dots, metrics(m_size).limit).drawn.size() >= 2;
}

void PipelineDotsView::rebuild()
{
    m_dots = makeDots(m_workflow, m_types);
    updateGeometry();
    update();
}

void PipelineDotsView::updateAnimation()
{
    followScreen();
    update();
}

void PipelineDotsView::followScreen()
{
    // Only while some of the dots are on screen: a library card kept ready
    // above or below the viewport is shown but never seen.
    const bool animate = moves() && widgetShowsOnScreen(*this);
    if (animate == m_animating)
        return;
    m_animating = animate;
    if (animate)
        m_clock.scheduler->scheduleFrame(m_frameTimer, kFrameSeconds, [this] { frame(); });
    else
        m_clock.scheduler->cancel(m_frameTimer);
}

void PipelineDotsView::frame()
{
    // Scrolling sends the dots no event: each frame looks whether they are
    // still on screen, and the paint when they come back starts them again.
    followScreen();
    // The last frame draws the dots at rest (still, or gone off screen).
    update();
    if (!m_animating)
        return;
    m_clock.scheduler->scheduleFrame(m_frameTimer, kFrameSeconds, [this] { frame(); });
}

void PipelineDotsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateAnimation();
}

void PipelineDotsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateAnimation();
}

QSize PipelineDotsView::sizeHint() const
{
    const Metrics m = metrics(m_size);
    const Visible visible = visibleDots(m_dots.dots, m.limit);
    const qsizetype items = visible.drawn.size() + (visible.overflow > 0 ? 1 : 0);
    double width = visible.drawn.size() * m.dot + std::max<qsizetype>(0, items - 1) * m.spacing;
    if (visible.overflow > 0) {
        QFont font = this->font();
        font.setPixelSize(int(std::ceil(m.labelFontSize)));
        width += QFontMetrics(font).horizontalAdvance(QStringLiteral("+%1").arg(visible.overflow)) + 2;
    }
    return QSize(int(std::ceil(width + m.dot)), int(std::ceil(m.dot * 2.2 + 2)));
}

void PipelineDotsView::paintEvent(QPaintEvent*)
{
    followScreen();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Metrics m = metrics(m_size);
    const std::optional<RunRegistry::RunProgress> progress =
        m_running ? m_registry.activeRun(m_workflow.id()) : std::nullopt;
    const bool still = !moves();
    const Motion motionValues = motion(m_clock.now(), m_running, still);
    const Visible visible = visibleDots(m_dots.dots, m.limit);
    if (visible.drawn.isEmpty())
        return;
    const double centreY = height() / 2.0;
    const double left = m.half();
    const QColor blue = standardColor(QStringLiteral("blue"));

    // The track, from the first dot's centre to the last's.
    if (hasTrack()) {
        const double x0 = left + m.half();
        const double x1 = left + (visible.drawn.size() - 1) * (m.dot + m.spacing) + m.half();
        const QRectF track(x0, centreY - 0.75, x1 - x0, 1.5);
        const bool dark = paletteIsDark(palette());
        QColor base = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
        base.setAlphaF(float(dark ? (m_running ? 0.55 : 0.38) : (m_running ? 0.34 : 0.24)));
        painter.setPen(Qt::NoPen);
        painter.setBrush(base);
        painter.drawRoundedRect(track, 0.75, 0.75);
        if (motionValues.sweep) {
            const double s = *motionValues.sweep;
            QLinearGradient band(track.topLeft(), track.topRight());
            QColor clear = blue;
            clear.setAlpha(0);
            QColor lit = blue;
            lit.setAlphaF(0.9f);
            band.setColorAt(0, clear);
            band.setColorAt(std::max(s - 0.18, 0.0), clear);
            band.setColorAt(s, lit);
            band.setColorAt(std::min(s + 0.18, 1.0), clear);
            band.setColorAt(1, clear);
            painter.setBrush(band);
            painter.drawRoundedRect(track, 0.75, 0.75);
        }
    }

    for (qsizetype i = 0; i < visible.drawn.size(); ++i) {
        const Dot& dot = visible.drawn[i];
        const DotState state = m_running ? dotState(int(i), m_dots.dots, progress) : DotState::Idle;
        const DotLook look = dotLook(state, dot.isDisabled, motionValues, m.dot);
        const QColor colour = nodeCategoryColor(dot.category);
        const QPointF centre(left + i * (m.dot + m.spacing) + m.half(), centreY + look.offsetY);
        const double side = m.dot * look.scale;
        painter.save();
        painter.setOpacity(look.opacity);
        painter.setPen(Qt::NoPen);
        // Glow and halo: soft rings in place of the shadows.
        auto ring = [&](const QColor& c, double opacity, double radius) {
            if (opacity <= 0 || radius <= 0)
                return;
            for (int step = 3; step >= 1; --step) {
                QColor faded = c;
                faded.setAlphaF(float(opacity / 3.0));
                painter.setBrush(faded);
                const double grow = radius * step / 3.0;
                painter.drawRoundedRect(QRectF(centre.x() - side / 2 - grow, centre.y() - side / 2 - grow,
                                               side + 2 * grow, side + 2 * grow),
                                        0.3 * side + grow, 0.3 * side + grow);
            }
        };
        ring(colour, 0.85 * look.glow, 0.6 * m.dot * look.glow);
        ring(blue, look.haloOpacity, 0.9 * m.dot);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), 0.3 * side, 0.3 * side);
        painter.restore();
    }

    if (visible.overflow > 0) {
        const std::optional<NodeCategory> tint = m_running ? overflowTint(int(visible.drawn.size()), m_dots.dots, progress)
                                                           : std::nullopt;
        const double q = labelPhase(m_running, still, motionValues);
        QFont font = this->font();
        font.setPixelSize(int(std::ceil(m.labelFontSize)));
        font.setWeight(QFont::Medium);
        painter.setFont(font);
        const QString label = QStringLiteral("+%1").arg(visible.overflow);
        const double x = left + visible.drawn.size() * (m.dot + m.spacing);
        const QRectF box(x, 0, QFontMetrics(font).horizontalAdvance(label) + 2, height());
        painter.save();
        if (tint) {
            const double scale = 1 + 0.1 * q;
            painter.translate(box.center());
            painter.scale(scale, scale);
            painter.translate(-box.center());
            painter.setPen(nodeCategoryColor(*tint));
        } else {
            painter.setPen(palette().color(QPalette::PlaceholderText));
        }
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.restore();
    }
}
