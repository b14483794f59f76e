#include "ui/library/updatepill.h"

#include "catalog/nodetypedefinition.h"
#include "ui/common/iconmap.h"
#include "ui/common/updateavailability.h"

#include <QPainter>
#include <QPainterPath>

namespace {

QFont pillFont()
{
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    return font;
}

}  // namespace

UpdatePill::UpdatePill(AmbientUpdateState& state, std::unique_ptr<UpdateAvailabilityChecker> checker,
                       QString appVersion, std::function<void()> onInstall, QWidget* parent)
    : QAbstractButton(parent), m_state(state), m_checker(std::move(checker)),
      m_appVersion(appVersion.isEmpty() ? QStringLiteral("—") : std::move(appVersion)),
      m_onInstall(std::move(onInstall))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QAbstractButton::clicked, this, &UpdatePill::performAction);
    connect(&m_state, &AmbientUpdateState::availableVersionChanged, this, &UpdatePill::refresh);
    connect(&m_state, &AmbientUpdateState::isCheckingChanged, this, &UpdatePill::refresh);
    refresh();
}

UpdatePill::~UpdatePill() = default;

QColor UpdatePill::accentColor()
{
    static const QColor color = nodeCategoryColor(NodeCategory::Condition);
    return color;
}

bool UpdatePill::showsAvailable() const
{
    return m_state.availableVersion().has_value();
}

QString UpdatePill::text() const
{
    if (const auto version = m_state.availableVersion())
        return QStringLiteral("\u2191 ") + *version;
    return QStringLiteral("v") + m_appVersion;
}

void UpdatePill::refresh()
{
    setEnabled(!m_state.isChecking());
    if (const auto version = m_state.availableVersion()) {
        setToolTip(QStringLiteral("Update available (v%1) — install now").arg(*version));
        setAccessibleName(QStringLiteral("Update available, install now"));
    } else {
        setToolTip(QStringLiteral("Check for updates"));
        setAccessibleName(QStringLiteral("Check for updates"));
    }
    updateGeometry();
    update();
}

void UpdatePill::performAction()
{
    if (m_state.availableVersion()) {
        if (m_onInstall)
            m_onInstall();
        return;
    }
    if (!m_state.isChecking() && m_checker)
        m_checker->check();
}

void UpdatePill::checkOnAppear()
{
    if (!m_state.isChecking() && m_checker)
        m_checker->check();
}

void UpdatePill::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    checkOnAppear();
}

QSize UpdatePill::sizeHint() const
{
    const QFontMetrics metrics(pillFont());
    const int lead = showsAvailable() ? 11 : 6;
    // Insets 10 × 4, gap 6, and room for the shadow below.
    return QSize(10 + lead + 6 + metrics.horizontalAdvance(text()) + 10 + 4, 4 + metrics.height() + 4 + 4);
}

void UpdatePill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool available = showsAvailable();
    const QColor primary = palette().color(QPalette::WindowText);
    const QRectF pill = QRectF(rect()).adjusted(2, 1, -2, -3);
    QPainterPath shape;
    shape.addRoundedRect(pill, 7, 7);

    if (available) {
        QColor shadow = accentColor();
        for (int i = 5; i >= 1; --i) {
            shadow.setAlphaF(0.45 * (6 - i) / 15.0);
            QPainterPath glow;
            glow.addRoundedRect(pill.translated(0, 1).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), 7 + i / 2.0,
                                7 + i / 2.0);
            painter.fillPath(glow, shadow);
        }
        painter.fillPath(shape, accentColor());
    } else {
        QColor fill = primary;
        fill.setAlphaF(0.06);
        painter.fillPath(shape, fill);
    }
    QPainterPath border;
    border.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 6.5, 6.5);
    QColor line = available ? QColor(255, 255, 255) : primary;
    line.setAlphaF(available ? 0.30 : 0.12);
    painter.strokePath(border, QPen(line, 1));

    const QColor ink = available ? QColor(Qt::white) : primary;
    if (!isEnabled())
        painter.setOpacity(0.6);
    double x = pill.left() + 10;
    if (available) {
        const QRectF iconRect(x, pill.center().y() - 5.5, 11, 11);
        symbolIcon(QStringLiteral("arrow.up.circle.fill"), ink).paint(&painter, iconRect.toRect());
        x += 11 + 6;
    } else {
        QColor dot = palette().color(QPalette::PlaceholderText);
        dot.setAlphaF(0.6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(x, pill.center().y() - 3, 6, 6));
        x += 6 + 6;
    }
    painter.setFont(pillFont());
    painter.setPen(ink);
    painter.drawText(QRectF(x, pill.top(), pill.right() - x, pill.height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
