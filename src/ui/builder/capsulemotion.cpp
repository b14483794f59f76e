#include "ui/builder/capsulemotion.h"

#include "ui/builder/capsulewidgets.h"
#include "ui/common/springcurve.h"
#include "ui/common/uitween.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QSet>

#include <cmath>
#include <optional>

// --- pieces ---

struct CapsulePieces::Motion {
    std::unique_ptr<UiTween> tween;            // progress: 0 gone, 1 in place
    QPointer<QGraphicsOpacityEffect> effect;   // only while it moves
    double progress = 1;
    bool leaving = false;
    bool rises = true;
    std::optional<QPoint> place;               // where the column puts it
};

CapsulePieces::CapsulePieces(QWidget& host, UiClock clock, std::function<bool()> reduceMotion,
                             std::function<void()> stepped)
    : m_host(host), m_clock(std::move(clock)), m_reduceMotion(std::move(reduceMotion)), m_stepped(std::move(stepped))
{
}

CapsulePieces::~CapsulePieces() = default;

double CapsulePieces::seconds() const
{
    return SpringCurve::capsuleSeconds(m_reduceMotion());
}

CapsulePieces::Motion& CapsulePieces::motion(QWidget* piece)
{
    std::unique_ptr<Motion>& slot = m_pieces[piece];
    if (!slot) {
        slot = std::make_unique<Motion>();
        slot->tween = std::make_unique<UiTween>(m_clock, [this, piece](double value) { step(piece, value); });
    }
    return *slot;
}

bool CapsulePieces::isShown(QWidget* piece) const
{
    if (piece->isHidden())
        return false;
    const auto found = m_pieces.find(piece);
    return found == m_pieces.end() || !found->second->leaving;
}

void CapsulePieces::enter(QWidget* piece, bool rises)
{
    Motion& motion = this->motion(piece);
    if (!piece->isHidden() && !motion.leaving)
        return;
    const bool wasHidden = piece->isHidden();
    motion.leaving = false;
    motion.rises = rises;
    piece->show();
    if (!m_host.isVisible()) {
        motion.tween->start(1, 1, 0);
        return;
    }
    if (wasHidden)
        motion.progress = 0;
    if (!motion.effect) {
        motion.effect = new QGraphicsOpacityEffect(piece);
        motion.effect->setOpacity(std::clamp(motion.progress, 0.0, 1.0));
        piece->setGraphicsEffect(motion.effect);
    }
    motion.tween->start(motion.progress, 1, seconds(), SpringCurve::capsuleCurve(m_reduceMotion()));
}

void CapsulePieces::leave(QWidget* piece, bool rises)
{
    Motion& motion = this->motion(piece);
    if (piece->isHidden() || motion.leaving)
        return;
    motion.leaving = true;
    motion.rises = rises;
    if (!m_host.isVisible()) {
        motion.tween->start(0, 0, 0);
        return;
    }
    if (!motion.place)
        motion.place = piece->pos();
    if (!motion.effect) {
        motion.effect = new QGraphicsOpacityEffect(piece);
        motion.effect->setOpacity(std::clamp(motion.progress, 0.0, 1.0));
        piece->setGraphicsEffect(motion.effect);
    }
    motion.tween->start(motion.progress, 0, seconds(), SpringCurve::capsuleCurve(m_reduceMotion()));
}

void CapsulePieces::move(QWidget* piece, QPoint place)
{
    Motion& motion = this->motion(piece);
    motion.place = place;
    // On its way the piece sits up to its own height below its place.
    const bool moving = motion.rises && motion.tween->isRunning() && !m_reduceMotion();
    const int below = moving ? int(std::lround((1 - motion.progress) * piece->height())) : 0;
    piece->move(place.x(), place.y() + below);
}

void CapsulePieces::step(QWidget* piece, double progress)
{
    Motion& motion = this->motion(piece);
    motion.progress = progress;
    const bool done = !motion.tween->isRunning();
    if (done) {
        if (motion.effect)
            piece->setGraphicsEffect(nullptr);
        if (motion.leaving) {
            motion.leaving = false;
            piece->hide();
        }
        motion.progress = 1;
    } else if (motion.effect) {
        motion.effect->setOpacity(std::clamp(progress, 0.0, 1.0));
    }
    if (motion.place && !piece->isHidden())
        move(piece, *motion.place);
    m_stepped();
}

void CapsulePieces::finish()
{
    for (const auto& [piece, motion] : m_pieces)
        if (motion->tween->isRunning())
            motion->tween->start(motion->tween->target(), motion->tween->target(), 0);
}

// --- narration ---

struct NarrationStack::Motion {
    QPointer<QLabel> bubble;
    QPointer<QGraphicsOpacityEffect> effect;
    std::unique_ptr<UiTween> fade;   // 0 gone, 1 shown
    std::unique_ptr<UiTween> slide;  // the bubble's bottom edge above the stack's
    double shown = 1;
    double lift = 0;
    std::optional<double> liftTarget;
    bool leaving = false;
    bool gone = false;
};

NarrationStack::NarrationStack(int columnWidth, UiClock clock, std::function<bool()> reduceMotion, QWidget* parent)
    : QWidget(parent), m_columnWidth(columnWidth), m_clock(std::move(clock)), m_reduceMotion(std::move(reduceMotion))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(columnWidth);
}

NarrationStack::~NarrationStack()
{
    // The tweens call back into the stack: they go before its bubbles.
    m_bubbles.clear();
}

double NarrationStack::seconds() const
{
    return SpringCurve::capsuleSeconds(m_reduceMotion());
}

void NarrationStack::showLines(const QList<NarrationLine>& lines, bool animate)
{
    // Bubbles whose fading ended go now (never from inside their own tween).
    for (auto it = m_bubbles.begin(); it != m_bubbles.end();) {
        if (!it->second->gone) {
            ++it;
            continue;
        }
        if (it->second->bubble)
            it->second->bubble->deleteLater();
        m_order.removeOne(it->first);
        it = m_bubbles.erase(it);
    }

    QSet<QUuid> wanted;
    for (const NarrationLine& line : lines)
        wanted.insert(line.id);
    const QEasingCurve curve = SpringCurve::capsuleCurve(m_reduceMotion());
    for (const QUuid& id : std::as_const(m_order)) {
        Motion& motion = *m_bubbles.at(id);
        if (motion.leaving || wanted.contains(id))
            continue;
        motion.leaving = true;
        // Going bubbles fade where they are; without motion they go at once.
        if (animate && !motion.effect && motion.bubble) {
            motion.effect = new QGraphicsOpacityEffect(motion.bubble);
            motion.effect->setOpacity(std::clamp(motion.shown, 0.0, 1.0));
            motion.bubble->setGraphicsEffect(motion.effect);
        }
        motion.fade->start(motion.shown, 0, animate ? seconds() : 0, curve);
    }
    for (const NarrationLine& line : lines) {
        if (m_bubbles.count(line.id))
            continue;
        auto motion = std::make_unique<Motion>();
        auto* bubble = new NarrationBubble(line.text, m_columnWidth);
        bubble->setParent(this);
        CapsuleStyle::applyTones(bubble, palette());
        bubble->show();
        motion->bubble = bubble;
        const QUuid id = line.id;
        motion->fade = std::make_unique<UiTween>(m_clock, [this, id](double value) {
            m_bubbles.at(id)->shown = value;
            step(id);
        });
        motion->slide = std::make_unique<UiTween>(m_clock, [this, id](double value) {
            m_bubbles.at(id)->lift = value;
            emit moved();
        });
        if (animate) {
            motion->shown = 0;
            motion->effect = new QGraphicsOpacityEffect(bubble);
            motion->effect->setOpacity(0);
            bubble->setGraphicsEffect(motion->effect);
        }
        Motion& placed = *motion;
        m_bubbles.emplace(id, std::move(motion));
        m_order.append(id);
        if (animate)
            placed.fade->start(0, 1, seconds(), curve);
    }
    layOut(animate);
}

void NarrationStack::step(const QUuid& id)
{
    Motion& motion = *m_bubbles.at(id);
    const bool done = !motion.fade->isRunning();
    if (done && motion.leaving) {
        motion.gone = true;
        if (motion.bubble)
            motion.bubble->hide();
        if (bubbles().isEmpty())
            hide();
        emit bubbleGone();
    }
    if (motion.bubble && motion.effect) {
        if (done)
            motion.bubble->setGraphicsEffect(nullptr);
        else
            motion.effect->setOpacity(std::clamp(motion.shown, 0.0, 1.0));
    }
    emit moved();
}

void NarrationStack::layOut(bool animate)
{
    // The stack hangs from its bottom edge: the newest bubble sits lowest and
    // the others slide up to make room; a going bubble keeps its place.
    double lift = 0;
    for (qsizetype i = m_order.size() - 1; i >= 0; --i) {
        Motion& motion = *m_bubbles.at(m_order[i]);
        if (motion.leaving || !motion.bubble)
            continue;
        const double target = lift;
        lift += motion.bubble->height() + 6;
        if (motion.liftTarget == target)
            continue;
        if (!motion.liftTarget || !animate) {
            motion.slide->stop();
            motion.lift = target;
        } else {
            motion.slide->start(motion.lift, target, seconds(), SpringCurve::capsuleCurve(m_reduceMotion()));
        }
        motion.liftTarget = target;
    }
}

bool NarrationStack::hasBubbles() const
{
    for (const auto& [id, motion] : m_bubbles)
        if (!motion->gone)
            return true;
    return false;
}

QList<QLabel*> NarrationStack::bubbles() const
{
    QList<QLabel*> shown;
    for (const QUuid& id : m_order) {
        const Motion& motion = *m_bubbles.at(id);
        if (!motion.gone && motion.bubble)
            shown << motion.bubble;
    }
    return shown;
}

void NarrationStack::arrange()
{
    // As tall as its bubbles reach, the going ones too.
    int reach = 0;
    for (const auto& [id, motion] : m_bubbles)
        if (!motion->gone && motion->bubble)
            reach = std::max(reach, int(std::lround(motion->lift)) + motion->bubble->height());
    setFixedHeight(std::max(1, reach));
    for (const auto& [id, motion] : m_bubbles) {
        if (motion->gone || !motion->bubble)
            continue;
        QLabel* bubble = motion->bubble;
        const bool rising = !motion->leaving && !m_reduceMotion();
        const int below = rising ? int(std::lround((1 - motion->shown) * bubble->height())) : 0;
        bubble->move((m_columnWidth - bubble->width()) / 2, reach - int(std::lround(motion->lift)) - bubble->height() + below);
    }
}

void NarrationStack::setColumnWidth(int columnWidth)
{
    if (columnWidth == m_columnWidth)
        return;
    m_columnWidth = columnWidth;
    setFixedWidth(columnWidth);
    arrange();
}

void NarrationStack::finish()
{
    for (const auto& [id, motion] : m_bubbles) {
        if (motion->slide->isRunning())
            motion->slide->start(motion->slide->target(), motion->slide->target(), 0);
        if (motion->fade->isRunning())
            motion->fade->start(motion->fade->target(), motion->fade->target(), 0);
    }
}
