#include "ui/common/updater.h"

#include "ui/common/updateavailability.h"

#include "platform/preferences.h"

Updater::Updater(Preferences& preferences, std::unique_ptr<UpdateAvailabilityChecker> checker,
                 AmbientUpdateState& state, bool hasFeed, QUrl releaseNotesURL,
                 std::function<void(const QUrl&)> openURL, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_automaticallyChecks(automaticChecksEnabled(preferences)),
      m_checker(std::move(checker)), m_state(state), m_hasFeed(hasFeed),
      m_releaseNotesURL(std::move(releaseNotesURL)), m_openURL(std::move(openURL))
{
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key != PreferenceKeys::automaticallyChecksForUpdates)
            return;
        const bool on = automaticChecksEnabled(m_preferences);
        if (on == m_automaticallyChecks)
            return;
        m_automaticallyChecks = on;
        emit automaticallyChecksChanged(on);
    });
    connect(&m_state, &AmbientUpdateState::isCheckingChanged, this, [this] {
        emit canCheckForUpdatesChanged(canCheckForUpdates());
        if (m_state.isChecking() || !m_userCheckRunning)
            return;
        m_userCheckRunning = false;
        CheckOutcome outcome;
        if (m_state.lastChecked() == m_lastCheckedBefore)
            outcome = CheckOutcome::Failed;
        else
            outcome = m_state.availableVersion() ? CheckOutcome::UpdateAvailable : CheckOutcome::UpToDate;
        emit checkFinished(outcome);
    });
}

Updater::~Updater() = default;

bool Updater::automaticChecksEnabled(const Preferences& preferences)
{
    return preferences.boolValue(PreferenceKeys::automaticallyChecksForUpdates, true);
}

bool Updater::canCheckForUpdates() const
{
    return !m_state.isChecking();
}

void Updater::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    if (!m_hasFeed) {
        emit checkFinished(CheckOutcome::NoFeed);
        return;
    }
    m_userCheckRunning = true;
    m_lastCheckedBefore = m_state.lastChecked();
    m_checker->check();
}

bool Updater::automaticallyChecks() const
{
    return m_automaticallyChecks;
}

void Updater::setAutomaticallyChecks(bool on)
{
    m_preferences.setValue(PreferenceKeys::automaticallyChecksForUpdates, on);
    m_preferences.sync();
    if (on == m_automaticallyChecks)
        return;
    m_automaticallyChecks = on;
    emit automaticallyChecksChanged(on);
}

QUrl Updater::installURL() const
{
    if (const auto link = m_state.releaseLink())
        return *link;
    return m_releaseNotesURL;
}

void Updater::install()
{
    const QUrl url = installURL();
    const QString scheme = url.scheme().toLower();
    if (m_openURL && url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        m_openURL(url);
}
