#include "ui/common/onboardingmanager.h"

#include "platform/appdatadirectory.h"
#include "platform/preferences.h"

#include <QSaveFile>

OnboardingManager::OnboardingManager(Preferences& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences),
      m_hasSeenOnboarding(preferences.boolValue(PreferenceKeys::onboardingSeen, false))
{
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == PreferenceKeys::onboardingSeen)
            adoptSeen(m_preferences.boolValue(key, false));
    });
}

void OnboardingManager::setHasSeenOnboarding(bool seen)
{
    m_preferences.setValue(PreferenceKeys::onboardingSeen, seen);
    m_preferences.sync();
    adoptSeen(seen);
}

void OnboardingManager::adoptSeen(bool seen)
{
    if (seen == m_hasSeenOnboarding)
        return;
    m_hasSeenOnboarding = seen;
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

QString OnboardingManager::welcomeFilePath()
{
    return welcomeFolder() + QStringLiteral("/welcome.txt");
}

std::expected<QString, QString> OnboardingManager::writeWelcomeFile() const
{
    const QString folder = welcomeFolder();
    if (const QString problem = makePrivateFolder(folder); !problem.isEmpty())
        return std::unexpected(problem);
    const QString path = welcomeFilePath();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return std::unexpected(file.errorString());
    // A new file would otherwise take the umask's permissions, open to
    // others inside the private data folder.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return std::unexpected(file.errorString());
    file.write(QByteArrayLiteral("Hi. This is your first Ferrowisps trigger.\n"));
    if (!file.commit())
        return std::unexpected(file.errorString());
    return path;
}
