#include "ui/sidebar/sidebaridentitycluster.h"

#include "engine/runregistry.h"
#include "ui/common/fnodemark.h"
#include "ui/common/updateavailability.h"
#include "ui/sidebar/sidebarstyle.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// One line of text cut at its end when the column is too narrow for it.
class ElidedLine final : public QWidget {
public:
    ElidedLine(QString text, QWidget* parent = nullptr) : QWidget(parent), m_text(std::move(text))
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setAccessibleName(m_text);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(m_text), metrics.height()};
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(SidebarStyle::secondary(palette()));
        SidebarStyle::drawElided(painter, m_text, QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter);
    }

private:
    QString m_text;
};

}  // namespace

SidebarIdentityCluster::SidebarIdentityCluster(double iconHeight, RunRegistry& runs, AmbientUpdateState& updates,
                                               UiClock clock, QWidget* parent)
    : QWidget(parent), m_runs(runs), m_updates(updates), m_mark(new FNodeMark(iconHeight, false, std::move(clock))),
      m_version(new ElidedLine(QStringLiteral("v") + appVersion()))
{
    auto* name = new QLabel(QStringLiteral("Ferrowisps"));
    name->setTextFormat(Qt::PlainText);
    name->setFont(SidebarStyle::sized(name->font(), 14, QFont::DemiBold));
    m_version->setFont(SidebarStyle::sized(m_version->font(), 11));

    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    text->addWidget(name);
    text->addWidget(m_version);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(m_mark, 0, Qt::AlignVCenter);
    layout->addLayout(text, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    connect(&m_runs, &RunRegistry::activeRunsChanged, this, &SidebarIdentityCluster::refresh);
    connect(&m_updates, &AmbientUpdateState::isCheckingChanged, this, &SidebarIdentityCluster::refresh);
    refresh();
}

QString SidebarIdentityCluster::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("\u2014") : version;
}

QString SidebarIdentityCluster::versionText() const
{
    return static_cast<ElidedLine*>(m_version)->text();
}

bool SidebarIdentityCluster::isPulsing() const
{
    // The update state matters only while no run is active.
    return !m_runs.activeRuns().isEmpty() || m_updates.isChecking();
}

void SidebarIdentityCluster::refresh()
{
    m_mark->setPulsing(isPulsing());
}
