#include "ui/common/copytoastmanager.h"

#include "ui/common/iconmap.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

CopyToastManager::CopyToastManager(UiClock clock, QObject* parent) : QObject(parent), m_clock(std::move(clock)) {}

CopyToastManager::~CopyToastManager()
{
    m_clock.scheduler->cancel(m_dismissTask);
}

CopyToastManager& CopyToastManager::shared()
{
    static CopyToastManager* manager = new CopyToastManager;
    return *manager;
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

CopyToastOverlay::CopyToastOverlay(CopyToastManager& manager, QWidget* parent) : QWidget(parent), m_manager(manager)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(toastText);
    parent->installEventFilter(this);
    connect(&m_manager, &CopyToastManager::isVisibleChanged, this, [this](bool visible) {
        setVisible(visible);
        if (visible) {
            reposition();
            raise();
        }
    });
    setVisible(m_manager.isVisible());
    reposition();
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
    setGeometry((parentWidget()->width() - size.width()) / 2, topInset - 10, size.width(), size.height());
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
