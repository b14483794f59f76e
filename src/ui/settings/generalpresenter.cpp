#include "ui/settings/generalpresenter.h"

#include "ui/common/relativedate.h"
#include "ui/common/updateavailability.h"
#include "ui/common/updater.h"

QString GeneralPresenter::titleText(const QString& version)
{
    return QStringLiteral("Ferrowisps v") + (version.isEmpty() ? QStringLiteral("\u2014") : version);
}

QString GeneralPresenter::updateStatusText(bool automaticallyChecks, const std::optional<QDateTime>& lastChecked,
                                           const QDateTime& now)
{
    if (!automaticallyChecks)
        return QStringLiteral("Auto-updates off");
    if (!lastChecked || !lastChecked->isValid())
        return QStringLiteral("Auto-updates on");
    return QStringLiteral("Auto-updates on · last checked ")
           + relativeDateText(*lastChecked, now, RelativeDateStyle::Full);
}

GeneralPresenter::GeneralPresenter(const SettingsServices& services, QObject* parent)
    : QObject(parent), m_services(services)
{
    // Changes made elsewhere (the tray, another window) are announced too.
    connect(m_services.appearance, &AppearanceController::appearanceChanged, this,
            &GeneralPresenter::appearanceChanged);
    connect(m_services.icons, &IconController::iconAppearanceChanged, this, &GeneralPresenter::iconAppearanceChanged);
    connect(m_services.updater, &Updater::automaticallyChecksChanged, this, [this](bool on) {
        emit automaticallyChecksChanged(on);
        emit updateStatusChanged(updateStatus());
    });
    connect(m_services.updateState, &AmbientUpdateState::lastCheckedChanged, this,
            [this] { emit updateStatusChanged(updateStatus()); });
}

Appearance GeneralPresenter::appearance() const
{
    return m_services.appearance->appearance();
}

IconAppearance GeneralPresenter::iconAppearance() const
{
    return m_services.icons->iconAppearance();
}

bool GeneralPresenter::automaticallyChecks() const
{
    return m_services.updater->automaticallyChecks();
}

QString GeneralPresenter::updateStatus() const
{
    return updateStatusText(automaticallyChecks(), m_services.updateState->lastChecked(), m_services.now());
}

void GeneralPresenter::setAppearance(Appearance value)
{
    m_services.appearance->setAppearance(value);
}

void GeneralPresenter::setIconAppearance(IconAppearance value)
{
    m_services.icons->setIconAppearance(value);
}

void GeneralPresenter::setAutomaticallyChecks(bool on)
{
    m_services.updater->setAutomaticallyChecks(on);
}

void GeneralPresenter::openReleaseNotes()
{
    m_services.openURL(m_services.releaseNotesURL);
}
