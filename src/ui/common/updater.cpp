#include "ui/common/updater.h"

#include "ui/common/updateavailability.h"

#include <QSettings>

Updater::Updater(QSettings& defaults, std::unique_ptr<UpdateAvailabilityChecker> checker, AmbientUpdateState& state,
                 bool hasFeed, QUrl releaseNotesURL, std::function<void(const QUrl&)> openURL, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_checker(std::move(checker)), m_state(state), m_hasFeed(hasFeed),
      m_releaseNotesURL(std::move(releaseNotesURL)), m_openURL(std::move(openURL))
{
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

bool Updater::automaticChecksEnabled(const QSettings& defaults)
{
    const QVariant value = defaults.value(automaticChecksKey);
    if (!value.isValid())
        return true;
    // The INI file keeps Booleans as text.
    const QString text = value.toString();
    if (text == QLatin1String("false"))
        return false;
    if (text == QLatin1String("true"))
        return true;
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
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
    return automaticChecksEnabled(m_defaults);
}

void Updater::setAutomaticallyChecks(bool on)
{
    const bool changed = on != automaticallyChecks();
    m_defaults.setValue(automaticChecksKey, on);
    m_defaults.sync();
    if (changed)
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
