#include "ui/common/confettioverlay.h"

#include "catalog/nodetypedefinition.h"
#include "platform/reducemotionprovider.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// A 64-bit linear congruential generator (wrapping arithmetic): the same
// seed gives the same numbers on every machine.
class ConfettiGenerator {
public:
    explicit ConfettiGenerator(quint64 seed) : m_state(seed * kMultiplier + kIncrement) {}
    // 0…1 inclusive, from the state's upper 53 bits.
    double next()
    {
        m_state = m_state * kMultiplier + kIncrement;
        return double(m_state >> 11) / 9007199254740991.0;
    }

private:
    static constexpr quint64 kMultiplier = 6364136223846793005ULL;
    static constexpr quint64 kIncrement = 1442695040888963407ULL;
    quint64 m_state;
};

}  // namespace

ConfettiRain::ConfettiRain(quint64 seed, QList<QColor> palette)
    : m_seed(seed), m_palette(palette.isEmpty() ? QList<QColor>{QColor(Qt::gray)} : std::move(palette)),
      m_pieces(makePieces(seed, int(m_palette.size())))
{
}

std::vector<ConfettiRain::Piece> ConfettiRain::makePieces(quint64 seed, int paletteSize)
{
    const int colors = std::max(1, paletteSize);
    std::vector<Piece> pieces;
    pieces.reserve(kPieceCount);
    ConfettiGenerator random(seed);
    for (int i = 0; i < kPieceCount; ++i) {
        Piece piece;
        piece.xFraction = random.next();
        piece.delay = random.next() * 1.3;
        piece.speed = random.next() * 260 + 240;
        piece.size = random.next() * 5 + 6;
        const bool negative = random.next() < 0.5;
        const double rate = random.next() * 4 + 2;
        piece.spinRate = negative ? -rate : rate;
        const double u7 = random.next();
        piece.spinPhase = (u7 + u7) * std::numbers::pi;
        piece.colorIndex = i % colors;
        pieces.push_back(piece);
    }
    return pieces;
}

int ConfettiRain::paint(QPainter& painter, const QSizeF& size, double elapsed) const
{
    const double width = size.width();
    const double height = size.height();
    if (height <= 0)
        return 0;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QTransform base = painter.transform();
    const double baseOpacity = painter.opacity();
    int drawn = 0;
    int brushIndex = -1;
    for (const Piece& piece : m_pieces) {
        const double t = elapsed - piece.delay;
        if (t <= 0)
            continue;
        const double y = 440 * t * t + piece.speed * t - 20;
        if (y >= height + 20)
            continue;
        const double opacity = std::clamp((height - y) / (0.25 * height), 0.0, 1.0);
        if (opacity <= 0)
            continue;
        const double x = piece.xFraction * width;
        const double theta = t * piece.spinRate + piece.spinPhase;
        const double flutter = std::abs(std::cos(1.7 * theta));
        const double stripHeight = std::max(0.75 * piece.size * flutter, 1.5);
        QTransform transform = base;
        transform.translate(x, y);
        transform.rotateRadians(theta);
        painter.setTransform(transform);
        painter.setOpacity(baseOpacity * opacity);
        if (piece.colorIndex != brushIndex) {
            brushIndex = piece.colorIndex;
            painter.setBrush(m_palette.at(brushIndex));
        }
        painter.drawRoundedRect(QRectF(-piece.size / 2, -0.375 * piece.size * flutter, piece.size, stripHeight), 1.5,
                                1.5);
        ++drawn;
    }
    painter.setTransform(base);
    painter.setOpacity(baseOpacity);
    return drawn;
}

ConfettiOverlay::ConfettiOverlay(UiClock clock, const ReduceMotionProvider& reduceMotion, QWidget* parent)
    : QWidget(parent), m_clock(std::move(clock)), m_reduceMotion(reduceMotion)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

ConfettiOverlay::~ConfettiOverlay()
{
    m_clock.scheduler->cancel(m_frameTimer);
}

const QList<QColor>& ConfettiOverlay::defaultPalette()
{
    static const QList<QColor> palette = [] {
        QList<QColor> colors;
        for (NodeCategory category : allNodeCategories())
            if (category != NodeCategory::Utility)
                colors.append(nodeCategoryColor(category));
        return colors;
    }();
    return palette;
}

double ConfettiOverlay::elapsed() const
{
    return m_clock.now() - m_startTime;
}

void ConfettiOverlay::setTrigger(int trigger, const std::optional<QList<QColor>>& palette)
{
    if (trigger < 1 || m_reduceMotion.reduceMotion())
        return;
    m_activeBurst = trigger;
    m_rain = std::make_unique<ConfettiRain>(quint64(trigger), palette.value_or(defaultPalette()));
    m_startTime = m_clock.now();
    if (QWidget* host = parentWidget())
        setGeometry(host->rect());
    show();
    raise();
    update();
    m_clock.scheduler->schedule(m_frameTimer, kFrameSeconds, [this] { tick(); });
}

void ConfettiOverlay::tick()
{
    if (!m_rain)
        return;
    if (QWidget* host = parentWidget(); host && geometry() != host->rect())
        setGeometry(host->rect());
    update();
    if (elapsed() > ConfettiRain::kFinishAfter) {
        // Never from inside a frame: the finish comes on the next turn of the
        // event loop, and only for the burst still showing.
        QMetaObject::invokeMethod(this, [this, burst = *m_activeBurst] { finish(burst); }, Qt::QueuedConnection);
        return;
    }
    m_clock.scheduler->schedule(m_frameTimer, kFrameSeconds, [this] { tick(); });
}

void ConfettiOverlay::finish(int burst)
{
    if (m_activeBurst != burst)
        return;
    m_activeBurst.reset();
    m_rain.reset();
    m_clock.scheduler->cancel(m_frameTimer);
    hide();
}

void ConfettiOverlay::paintEvent(QPaintEvent*)
{
    if (!m_rain)
        return;
    QPainter painter(this);
    m_rain->paint(painter, size(), elapsed());
}
