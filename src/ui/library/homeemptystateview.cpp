#include "ui/library/homeemptystateview.h"

#include "platform/reducemotionprovider.h"
#include "ui/common/iconmap.h"
#include "ui/library/libraryenvironment.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace EmptyStateMotion {

constexpr double kCardWidth = 190;
constexpr double kCardHeight = 108;
constexpr double kCellHeight = 34;

CardMotion cardMotion(NodeCategory category, int index, double t, bool reduceMotion, bool hovered,
                      std::optional<double> spinStart)
{
    CardMotion m;
    if (category == NodeCategory::Trigger) {
        m.glowOpacity = 0.25;
        m.glowRadius = 6;
    }
    if (reduceMotion) {
        if (hovered) {
            m.glowOpacity = 0.45;
            m.glowRadius = 10;
        }
        return m;
    }
    const double i = index;
    m.offsetX = 2.5 * std::sin(0.6 * t + 1.7 * i);
    m.offsetY = 5 * std::sin(2.1 * i + (0.13 * i + 1.1) * t) + 2 * std::sin(0.8 * i + (0.11 * i + 1.7) * t);
    m.angle = std::sin(0.8 * t + 2.7 * i) * 1.3 * std::numbers::pi / 180;
    if (spinStart) {
        m.scale = 1.03;
        m.glowOpacity = 0.45;
        m.glowRadius = 10;
        const double elapsed = t - *spinStart;
        if (elapsed >= 0 && elapsed < 0.45) {
            const double k = 1 - elapsed / 0.45;
            const double a = 2 * std::numbers::pi * t;
            m.offsetX += 2.2 * k * std::sin(11 * a);
            m.offsetY += 1.5 * k * std::sin(8 * a + 1.3);
        }
    }
    return m;
}

double reelOffset(double progress, int cells)
{
    const double p = std::clamp(progress, 0.0, 1.0);
    const double k = 1 - p;
    const double travel = (cells - 1) * kCellHeight;
    return travel * 0.5 - travel * (1 - k * k * k);
}

double reelBlur(double progress)
{
    return 3 * (1 - std::clamp(progress, 0.0, 1.0));
}

double burstHash(double x)
{
    const double v = std::abs(std::sin(127.1 * x) * 43758.5453);
    return v - std::floor(v);
}

QList<Particle> burstParticles(double progress, double seed)
{
    QList<Particle> particles;
    const double p = std::clamp(progress, 0.0, 1.0);
    for (int j = 0; j < 12; ++j) {
        const double theta = 2 * std::numbers::pi * j / 12 + (burstHash(j + seed) - 0.5) * 0.6;
        const double eased = 1 - std::pow(1 - p, 3);
        const double distance = eased * (70 + 50 * burstHash(3 * seed + j));
        particles.append({QPointF(distance * std::cos(theta), 0.75 * distance * std::sin(theta)), 7 * (1 - 0.5 * p),
                          1 - p});
    }
    return particles;
}

QPainterPath cardPunchOut(const QRectF& rect)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(rect);
    path.addRoundedRect(QRectF(rect.center().x() - kCardWidth / 2, rect.center().y() - kCardHeight / 2, kCardWidth,
                               kCardHeight),
                        10, 10);
    return path;
}

}  // namespace EmptyStateMotion

namespace {

using namespace EmptyStateMotion;

constexpr int kWireWidth = 70;
constexpr int kRowWidth = 3 * 190 + 2 * kWireWidth;

using LibraryStyle::sized;

QFont emojiFont(const QFont& base)
{
    QFont font = sized(base, 24);
    font.setFamilies({QStringLiteral("Noto Color Emoji"), base.family()});
    return font;
}

}  // namespace

const QStringList& HomeEmptyStateView::slotSymbols()
{
    static const QStringList symbols{
        QStringLiteral("\U0001F44D"), QStringLiteral("\U0001F4AA"), QStringLiteral("\U0001F680"),
        QStringLiteral("\u2728"),     QStringLiteral("\U0001F525"), QStringLiteral("\U0001F389"),
        QStringLiteral("\u26A1\uFE0F"), QStringLiteral("\U0001F60E"), QStringLiteral("\U0001F9E0"),
        QStringLiteral("\U0001F916"), QStringLiteral("\U0001F4A9"),
    };
    return symbols;
}

const QList<HomeEmptyStateView::DemoCard>& HomeEmptyStateView::demoCards()
{
    static const QList<DemoCard> cards{
        {QStringLiteral("File Changed"), NodeCategory::Trigger, QStringLiteral("bolt.fill")},
        {QStringLiteral("Classify"), NodeCategory::Ai, QStringLiteral("brain")},
        {QStringLiteral("Rename File"), NodeCategory::Action, QStringLiteral("play.fill")},
    };
    return cards;
}

HomeEmptyStateView::HomeEmptyStateView(ReduceMotionProvider& motion, UiClock clock, std::function<void()> onCreateFlow,
                                       std::function<void(const QString&)> onJackpot, QWidget* parent)
    : QWidget(parent), m_motion(motion), m_clock(std::move(clock)), m_onCreateFlow(std::move(onCreateFlow)),
      m_onJackpot(std::move(onJackpot)), m_create(new QPushButton(QStringLiteral("Create Your First Flow"), this))
{
    setMouseTracking(true);
    setMinimumSize(kRowWidth + 40, 420);
    m_create->setIcon(symbolIcon(QStringLiteral("plus"), Qt::white));
    m_create->setFont(sized(font(), 14, QFont::DemiBold));
    m_create->setDefault(true);
    m_create->setCursor(Qt::PointingHandCursor);
    m_create->setMinimumHeight(34);
    QPalette accent = m_create->palette();
    accent.setColor(QPalette::Button, palette().color(QPalette::Highlight));
    accent.setColor(QPalette::ButtonText, Qt::white);
    m_create->setPalette(accent);
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (m_onCreateFlow)
            m_onCreateFlow();
    });
    connect(&m_motion, &ReduceMotionProvider::reduceMotionChanged, this, [this] {
        updateTimer();
        update();
    });
}

HomeEmptyStateView::~HomeEmptyStateView()
{
    m_clock.scheduler->cancel(m_frameTimer);
    m_clock.scheduler->cancel(m_resetTimer);
    for (const QUuid& timer : std::as_const(m_landingTimers))
        m_clock.scheduler->cancel(timer);
}

QRect HomeEmptyStateView::cardRect(int index) const
{
    // Headline block (about 70 px), 36, button (34), 36, then the demo row
    // 8 px lower; the column sits in the middle of the screen's height.
    const int columnHeight = 70 + 36 + 34 + 36 + 8 + 108;
    const int top = std::max(0, (height() - columnHeight) / 2) + 70 + 36 + 34 + 36 + 8;
    const int left = (width() - kRowWidth) / 2 + index * (190 + kWireWidth);
    return QRect(left, top, 190, 108);
}

void HomeEmptyStateView::resizeEvent(QResizeEvent*)
{
    const int columnHeight = 70 + 36 + 34 + 36 + 8 + 108;
    const int top = std::max(0, (height() - columnHeight) / 2);
    const QSize button = m_create->sizeHint().expandedTo(QSize(0, 34)) + QSize(24, 0);
    m_create->setGeometry((width() - button.width()) / 2, top + 70 + 36, button.width(), button.height());
}

void HomeEmptyStateView::showEvent(QShowEvent*)
{
    wake();
}

void HomeEmptyStateView::hideEvent(QHideEvent*)
{
    updateTimer();
}

void HomeEmptyStateView::updateTimer()
{
    const bool animate = isVisible() && !m_motion.reduceMotion() && m_clock.now() < m_restAt + kSlowDown;
    if (animate == m_animating)
        return;
    m_animating = animate;
    if (animate) {
        // The motion carries on from where it stopped.
        m_lastFrame = m_clock.now();
        m_clock.scheduler->schedule(m_frameTimer, 1.0 / 60, [this] { frame(); });
    } else {
        m_clock.scheduler->cancel(m_frameTimer);
    }
}

void HomeEmptyStateView::wake()
{
    m_restAt = m_clock.now() + kMotionAfterActivity;
    updateTimer();
}

void HomeEmptyStateView::frame()
{
    if (!m_animating)
        return;
    // Past the rest time the motion slows evenly to a stop over kSlowDown.
    const double now = m_clock.now();
    const double pace = std::clamp(1 - (now - m_restAt) / kSlowDown, 0.0, 1.0);
    m_motionTime += (now - m_lastFrame) * pace;
    m_lastFrame = now;
    update(demoArea());
    if (pace <= 0) {
        m_animating = false;
        return;
    }
    m_clock.scheduler->schedule(m_frameTimer, 1.0 / 60, [this] { frame(); });
}

QRect HomeEmptyStateView::demoArea() const
{
    // A burst reaches 260 × 210 points around its card's centre.
    return cardRect(0).united(cardRect(2)).adjusted(-200, -170, 200, 170) & rect();
}

void HomeEmptyStateView::mouseMoveEvent(QMouseEvent* event)
{
    wake();
    std::optional<int> over;
    for (int i = 0; i < 3; ++i)
        if (cardRect(i).contains(event->position().toPoint()))
            over = i;
    if (over == m_hovered)
        return;
    if (m_hovered)
        handleHover(false, *m_hovered);
    if (over)
        handleHover(true, *over);
}

void HomeEmptyStateView::leaveEvent(QEvent*)
{
    if (m_hovered)
        handleHover(false, *m_hovered);
}

void HomeEmptyStateView::handleHover(bool hovering, int index)
{
    if (!hovering) {
        if (m_hovered != index)
            return;
        m_hovered.reset();
        m_clock.scheduler->cancel(m_landingTimers[index]);
        m_spins.remove(index);
        update();
        return;
    }
    m_hovered = index;
    if (m_spins.contains(index))
        return;
    const QString target = pickLandingSymbol(index);
    if (m_motion.reduceMotion()) {
        m_landed.insert(index, target);
        checkJackpot();
        update();
        return;
    }
    QStringList cells{m_landed.value(index, QStringLiteral("?"))};
    for (int i = 0; i < 7; ++i)
        cells << slotSymbols().at(int(m_random.bounded(quint32(slotSymbols().size()))));
    cells << target;
    wake();
    const double start = m_motionTime;
    m_spins.insert(index, Spin{start, cells});
    m_clock.scheduler->schedule(m_landingTimers[index], 0.7, [this, index, start, target] {
        // A spin removed or replaced meanwhile lands nothing.
        if (!m_spins.contains(index) || m_spins.value(index).start != start)
            return;
        m_landed.insert(index, target);
        checkJackpot();
        update();
    });
    update();
}

QString HomeEmptyStateView::pickLandingSymbol(int index)
{
    QStringList others;
    for (auto it = m_landed.cbegin(); it != m_landed.cend(); ++it)
        if (it.key() != index)
            others << it.value();
    if (!others.isEmpty()) {
        const QString picked = others.at(int(m_random.bounded(quint32(others.size()))));
        if (m_random.generateDouble() < 0.35)
            return picked;
    }
    return slotSymbols().at(int(m_random.bounded(quint32(slotSymbols().size()))));
}

void HomeEmptyStateView::checkJackpot()
{
    if (m_landed.size() != 3)
        return;
    const QSet<QString> faces(m_landed.cbegin(), m_landed.cend());
    if (faces.size() != 1)
        return;
    if (m_onJackpot)
        m_onJackpot(*faces.cbegin());
    m_clock.scheduler->schedule(m_resetTimer, 1.6, [this] {
        m_landed.clear();
        update();
    });
}

void HomeEmptyStateView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    const int columnHeight = 70 + 36 + 34 + 36 + 8 + 108;
    const int top = std::max(0, (height() - columnHeight) / 2);
    painter.setPen(primary);
    painter.setFont(sized(font(), 30, QFont::Bold));
    painter.drawText(QRect(0, top, width(), 38), Qt::AlignCenter, QStringLiteral("Build your first flow"));
    painter.setFont(sized(font(), 15));
    painter.setPen(withOpacity(primary, 0.6));
    painter.drawText(QRect(20, top + 46, width() - 40, 24), Qt::AlignCenter,
                     QStringLiteral("Watch for something, transform it, act on it \u2014 Ferrowisps runs it "
                                    "automatically."));

    const double t = m_motionTime;
    // Wires between the cards.
    QPen wire(withOpacity(primary, 0.45 * 0.6), 1.5);
    wire.setDashPattern({4.0 / 1.5, 4.0 / 1.5});
    wire.setCapStyle(Qt::FlatCap);
    painter.setPen(wire);
    for (int i = 0; i < 2; ++i) {
        const QRect left = cardRect(i);
        const double y = left.center().y() + 0.5;
        painter.drawLine(QPointF(left.right() + 1, y), QPointF(left.right() + 1 + kWireWidth, y));
    }
    for (int i = 0; i < 3; ++i)
        paintCard(painter, i, t);
}

void HomeEmptyStateView::paintCard(QPainter& painter, int index, double t)
{
    const DemoCard& card = demoCards().at(index);
    const bool reduce = m_motion.reduceMotion();
    const std::optional<double> spinStart =
        m_spins.contains(index) ? std::optional<double>(m_spins.value(index).start) : std::nullopt;
    const CardMotion m = cardMotion(card.category, index, t, reduce, m_hovered == index, spinStart);
    const QRectF base = cardRect(index);
    const QColor color = nodeCategoryColor(card.category);
    const QColor primary = palette().color(QPalette::WindowText);

    // The burst around the card, masked so it never covers the card.
    if (spinStart && !reduce) {
        const double p = std::min((t - *spinStart) / 0.9, 1.0);
        if (p < 1) {
            painter.save();
            const QPointF center = base.center() + QPointF(m.offsetX, m.offsetY);
            painter.setClipPath(cardPunchOut(QRectF(center.x() - 260, center.y() - 210, 520, 420)));
            QRadialGradient glow(center, 105);
            glow.setColorAt(0, withOpacity(color, 0.45 * (1 - p)));
            glow.setColorAt(1, withOpacity(color, 0));
            const double s = 0.5 + 1.3 * p;
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(center, 105 * s, 65 * s);
            const double seed = std::fmod(*spinStart, 97) + index;
            for (const Particle& particle : burstParticles(p, seed)) {
                painter.setBrush(withOpacity(color, particle.opacity));
                painter.drawEllipse(center + particle.offset, particle.size / 2, particle.size / 2);
            }
            painter.restore();
        }
    }

    painter.save();
    painter.translate(base.center() + QPointF(m.offsetX, m.offsetY));
    painter.rotate(m.angle * 180 / std::numbers::pi);
    painter.scale(m.scale, m.scale);
    const QRectF box(-95, -54, 190, 108);
    if (m.glowOpacity > 0) {
        for (int ring = int(m.glowRadius); ring > 0; ring -= 2) {
            painter.setPen(QPen(withOpacity(color, m.glowOpacity * 0.25 * (1 - double(ring) / (m.glowRadius + 1))), 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(-ring, -ring, ring, ring), 10 + ring, 10 + ring);
        }
    }
    // Header in the category's colour, body with a soft gradient.
    QPainterPath header;
    header.addRoundedRect(QRectF(box.left(), box.top(), box.width(), 42), 10, 10);
    QPainterPath headerCut;
    headerCut.addRect(QRectF(box.left(), box.top() + 32, box.width(), 10));
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(color, 0.85));
    painter.drawPath(header.subtracted(headerCut));
    QLinearGradient body(0, box.top() + 32, 0, box.bottom());
    body.setColorAt(0, withOpacity(primary, 0.10));
    body.setColorAt(1, withOpacity(primary, 0.04));
    QPainterPath bodyPath;
    bodyPath.addRoundedRect(QRectF(box.left(), box.top() + 22, box.width(), 86), 10, 10);
    QPainterPath bodyCut;
    bodyCut.addRect(QRectF(box.left(), box.top() + 22, box.width(), 10));
    painter.setBrush(body);
    painter.drawPath(bodyPath.subtracted(bodyCut));
    const QColor foreground = nodeCategoryForegroundColor(card.category);
    QFont name = sized(font(), 14, QFont::DemiBold);
    const int nameWidth = QFontMetrics(name).horizontalAdvance(card.name);
    const int rowWidth = 13 + 6 + nameWidth;
    const double rowLeft = -rowWidth / 2.0;
    painter.drawPixmap(QRectF(rowLeft, box.top() + 9.5, 13, 13).toRect(),
                       symbolPixmap(card.symbol, foreground, 13, devicePixelRatioF()));
    painter.setFont(name);
    painter.setPen(foreground);
    painter.drawText(QRectF(rowLeft + 19, box.top(), nameWidth + 2, 32), Qt::AlignVCenter, card.name);

    // The reel window.
    const QRectF window(box.left(), box.top() + 32 + (76 - 34) / 2.0, box.width(), 34);
    painter.save();
    painter.setClipRect(window);
    if (spinStart && !reduce) {
        const QStringList cells = m_spins.value(index).cells;
        const double p = std::min((t - *spinStart) / 0.7, 1.0);
        const double offset = reelOffset(p, int(cells.size()));
        const double travel = (cells.size() - 1) * 34.0;
        // The column is centred on the window, then moved by the offset.
        const double columnTop = window.center().y() - cells.size() * 34.0 / 2 + offset;
        (void)travel;
        painter.setFont(emojiFont(font()));
        painter.setPen(withOpacity(primary, 1 - reelBlur(p) / 6));
        for (qsizetype c = 0; c < cells.size(); ++c)
            painter.drawText(QRectF(window.left(), columnTop + c * 34.0, window.width(), 34), Qt::AlignCenter,
                             cells[c]);
    } else if (m_landed.contains(index)) {
        painter.setFont(emojiFont(font()));
        painter.setPen(primary);
        painter.drawText(window, Qt::AlignCenter, m_landed.value(index));
    } else {
        painter.setFont(sized(font(), 24, QFont::DemiBold));
        painter.setPen(withOpacity(primary, 0.35));
        painter.drawText(window, Qt::AlignCenter, QStringLiteral("?"));
    }
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withOpacity(primary, m_hovered == index ? 0.18 : 0.10), 1));
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.restore();
}
