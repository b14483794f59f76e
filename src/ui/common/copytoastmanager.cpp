#include "ui/common/copytoastmanager.h"

#include "ui/common/iconmap.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

CopyToastManager::CopyToastManager(UiClock clock, QObject* parent) : QObject(parent), m_clock(std::move(clock)) {}

CopyToastManager::~CopyToastManager()
{
    m_clock.scheduler->cancel(m_dismissTask);
}

void CopyToastManager::show()
{
    // Scheduling the same id again replaces the pending dismissal.
    setVisible(true);
    m_clock.scheduler->schedule(m_dismissTask, visibleSeconds, [this] { setVisible(false); });
}

void CopyToastManager::setVisible(bool visible)
{
    if (visible == m_isVisible)
        return;
    m_isVisible = visible;
    emit isVisibleChanged(visible);
}

double ToastSpring::position(double seconds)
{
    if (seconds <= 0)
        return 0;
    const double omega = 2 * std::numbers::pi / responseSeconds;
    const double phase = omega * seconds;
    return 1 - (1 + phase) * std::exp(-phase);
}

QEasingCurve ToastSpring::easingCurve()
{
    QEasingCurve curve;
    curve.setCustomType([](qreal progress) -> qreal {
        if (progress >= 1)
            return 1;
        const double length = durationMs / 1000.0;
        return position(progress * length) / position(length);
    });
    return curve;
}

namespace {
const QString toastText = QStringLiteral("Copied to clipboard");

QFont toastFont()
{
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}
}  // namespace

CopyToastOverlay::CopyToastOverlay(CopyToastManager& manager, QWidget* parent)
    : QWidget(parent), m_manager(manager), m_transition(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(toastText);
    parent->installEventFilter(this);
    m_transition->setDuration(ToastSpring::durationMs);
    m_transition->setEasingCurve(ToastSpring::easingCurve());
    connect(m_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_presence = value.toDouble();
        reposition();
        update();
    });
    connect(m_transition, &QVariantAnimation::finished, this, [this] {
        if (!m_manager.isVisible())
            hide();
    });
    connect(&m_manager, &CopyToastManager::isVisibleChanged, this, [this](bool visible) {
        if (visible) {
            show();
            raise();
        }
        animateTo(visible ? 1 : 0);
    });
    // A toast already up when the window opens is simply there.
    m_presence = m_manager.isVisible() ? 1 : 0;
    setVisible(m_manager.isVisible());
    reposition();
}

void CopyToastOverlay::animateTo(double target)
{
    // A change midway starts from where the capsule is now, so it never jumps.
    m_transition->stop();
    m_transition->setStartValue(m_presence);
    m_transition->setEndValue(target);
    m_transition->start();
}

QSize CopyToastOverlay::sizeHint() const
{
    const QFontMetrics metrics(toastFont());
    // Icon 11 + gap 6 + text, insets 14 × 8, room for the shadow.
    return QSize(14 + 11 + 6 + metrics.horizontalAdvance(toastText) + 14 + 20, 8 + metrics.height() + 8 + 20);
}

void CopyToastOverlay::reposition()
{
    const QSize size = sizeHint();
    // Fully out, the capsule sits just above the parent's top edge.
    const int rest = topInset - 10;
    const int lift = int(std::lround((1 - m_presence) * (rest + size.height())));
    setGeometry((parentWidget()->width() - size.width()) / 2, rest - lift, size.width(), size.height());
}

bool CopyToastOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        reposition();
    return QWidget::eventFilter(watched, event);
}

void CopyToastOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(std::clamp(m_presence, 0.0, 1.0));
    const QRectF capsule = QRectF(rect()).adjusted(10, 8, -10, -12);
    QPainterPath path;
    path.addRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

    // Shadow: black at 30 %, blurred 8, 2 down — a few widening strokes.
    for (int i = 8; i >= 1; i -= 2) {
        painter.strokePath(path.translated(0, 2), QPen(QColor(0, 0, 0, int(0.3 * 255 / 8 * (9 - i) / 4)), i));
    }
    // The thin material: the window colour, mostly opaque.
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.92);
    painter.fillPath(path, material);
    painter.strokePath(path, QPen(QColor(255, 255, 255, int(0.1 * 255)), 1));

    const QColor foreground = palette().color(QPalette::WindowText);
    const QRectF iconRect(capsule.left() + 14, capsule.center().y() - 5.5, 11, 11);
    symbolIcon(QStringLiteral("doc.on.doc"), foreground).paint(&painter, iconRect.toRect());
    painter.setFont(toastFont());
    painter.setPen(foreground);
    painter.drawText(QRectF(iconRect.right() + 6, capsule.top(), capsule.width(), capsule.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, toastText);
}
