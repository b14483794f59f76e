#pragma once

#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AmbientUpdateState;
class Preferences;
class UpdateAvailabilityChecker;

// The application's own update layer. It never downloads or installs
// anything: a check asked for by the user reports what the feed says, and
// "installing" opens the new release's page (the first feed item's http(s)
// link, else the release-notes page) in the browser for the user to act on.
class Updater : public QObject {
    Q_OBJECT
public:
    enum class CheckOutcome { UpdateAvailable, UpToDate, Failed, NoFeed };

    Updater(Preferences& preferences, std::unique_ptr<UpdateAvailabilityChecker> checker, AmbientUpdateState& state,
            bool hasFeed, QUrl releaseNotesURL, std::function<void(const QUrl&)> openURL,
            QObject* parent = nullptr);
    ~Updater() override;

    // "Automatically check for updates": on when missing or not a Boolean.
    static bool automaticChecksEnabled(const Preferences& preferences);

    // A user-started check may begin now (none is running).
    bool canCheckForUpdates() const;
    // Starts a user check; checkFinished reports its outcome.
    void checkForUpdates();

    // The preference; a change made to it anywhere is announced.
    bool automaticallyChecks() const;
    void setAutomaticallyChecks(bool on);

    // Opens the page of the available release (or the release notes).
    void install();
    QUrl installURL() const;
    QUrl releaseNotesURL() const { return m_releaseNotesURL; }

signals:
    void canCheckForUpdatesChanged(bool can);
    void automaticallyChecksChanged(bool on);
    void checkFinished(Updater::CheckOutcome outcome);

private:
    Preferences& m_preferences;
    bool m_automaticallyChecks;
    std::unique_ptr<UpdateAvailabilityChecker> m_checker;
    AmbientUpdateState& m_state;
    bool m_hasFeed;
    QUrl m_releaseNotesURL;
    std::function<void(const QUrl&)> m_openURL;
    bool m_userCheckRunning = false;
    std::optional<QDateTime> m_lastCheckedBefore;
};
