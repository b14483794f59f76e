#include "ui/common/onboardingmanager.h"

#include "platform/appdatadirectory.h"

#include <QSaveFile>
#include <QSettings>

OnboardingManager::OnboardingManager(QSettings& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_hasSeenOnboarding(defaults.value(seenKey, false).toBool())
{
}

OnboardingManager& OnboardingManager::shared()
{
    static QSettings* defaults = appUserDefaults().release();
    static OnboardingManager* manager = new OnboardingManager(*defaults);
    return *manager;
}

void OnboardingManager::setHasSeenOnboarding(bool seen)
{
    const bool changed = seen != m_hasSeenOnboarding;
    m_hasSeenOnboarding = seen;
    m_defaults.setValue(seenKey, seen);
    m_defaults.sync();
    if (changed)
        emit hasSeenOnboardingChanged(seen);
}

void OnboardingManager::setReplayRequested(bool requested)
{
    if (requested == m_replayRequested)
        return;
    m_replayRequested = requested;
    emit replayRequestedChanged(requested);
}

QString OnboardingManager::welcomeFolder()
{
    return appDataFolder() + QStringLiteral("/Onboarding/Watch");
}

std::expected<QString, QString> OnboardingManager::writeWelcomeFile() const
{
    const QString folder = welcomeFolder();
    if (const QString problem = makePrivateFolder(folder); !problem.isEmpty())
        return std::unexpected(problem);
    const QString path = folder + QStringLiteral("/welcome.txt");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(file.errorString());
    file.write(QByteArrayLiteral("Hi. This is your first Ferrowisps trigger.\n"));
    if (!file.commit())
        return std::unexpected(file.errorString());
    return path;
}
