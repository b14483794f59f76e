#pragma once

#include "model/numericorder.h"
#include "platform/timeoutscheduling.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// Knowing, quietly, whether a newer version has been published. The update
// feed is an RSS document whose first `item` is the latest release; its
// version stands as attributes of the item's `enclosure` or as child elements,
// named with the feed's prefix ("ferrowisps:shortVersionString",
// "ferrowisps:version"). Nothing is ever downloaded or installed: a newer
// version is shown, and installing opens the release's page in the browser.

namespace UpdateFeed {
inline const QString shortVersionName = QStringLiteral("ferrowisps:shortVersionString");
inline const QString versionName = QStringLiteral("ferrowisps:version");
}  // namespace UpdateFeed

// What the first item of a feed says.
struct AppcastFirstItem {
    std::optional<QString> version;  // the short version string wins over the version
    std::optional<QString> link;     // the item's <link>, trimmed
};

// Reads the whole document (namespace processing off, so names are read as
// written; text inside CDATA is not collected). None when the document is not
// well-formed anywhere, also after the first item.
std::optional<AppcastFirstItem> parseAppcastFirstItem(const QByteArray& document);

// In numeric string order: "1.10" is newer than "1.9".
inline bool isVersionNewer(const QString& remote, const QString& current)
{
    return numericStringCompare(remote, current) > 0;
}

// The one record of update availability the interface shows (the
// application owns it). Main thread; writing the value a field already holds
// announces nothing.
class AmbientUpdateState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<QString> availableVersion() const { return m_availableVersion; }
    bool isChecking() const { return m_isChecking; }
    std::optional<QDateTime> lastChecked() const { return m_lastChecked; }
    // The page of the first feed item of the last complete check.
    std::optional<QUrl> releaseLink() const { return m_releaseLink; }

    void setAvailableVersion(const std::optional<QString>& version);
    void setChecking(bool checking);
    void setLastChecked(const QDateTime& when);
    void setReleaseLink(const std::optional<QUrl>& link);

signals:
    void availableVersionChanged();
    void isCheckingChanged();
    void lastCheckedChanged();

private:
    std::optional<QString> m_availableVersion;
    bool m_isChecking = false;
    std::optional<QDateTime> m_lastChecked;
    std::optional<QUrl> m_releaseLink;
};

// Fetches a feed's body. `done` runs on the thread that called fetch, with
// none when the fetch failed (not http(s), no connection, time-out, a body over
// the cap).
class UpdateFeedFetching {
public:
    virtual ~UpdateFeedFetching() = default;
    virtual void fetch(const QUrl& url, QObject* context, std::function<void(std::optional<QByteArray>)> done) = 0;
};

class UpdateAvailabilityChecker : public QObject {
    Q_OBJECT
public:
    static inline constexpr double recheckInterval = 1800;

    UpdateAvailabilityChecker(std::optional<QUrl> feedURL, QString currentVersion,
                              std::shared_ptr<UpdateFeedFetching> fetcher, TimeoutScheduling& scheduler,
                              std::function<bool()> automaticChecksEnabled,
                              AmbientUpdateState& state, QObject* parent = nullptr);
    ~UpdateAvailabilityChecker() override;

    // A feed URL from the setting's text: none when empty or not http(s).
    static std::optional<QUrl> feedURLFromSetting(const QString& text);

    // One check at once, then one every 1800 s; calling again replaces the
    // loop. Does nothing while automatic checks are off, or in a test run
    // (setTestRun).
    void start();
    // One fetch, parse and compare; its outcome is what it writes to the state.
    void check();

    // The application's test flag, read at start: a test run never checks
    // by itself.
    void setTestRun(bool testRun) { m_testRun = testRun; }

private:
    void loopTick(quint64 generation);
    void checkThen(std::function<void()> after);

    std::optional<QUrl> m_feedURL;
    QString m_currentVersion;
    std::shared_ptr<UpdateFeedFetching> m_fetcher;
    TimeoutScheduling& m_scheduler;
    std::function<bool()> m_automaticChecksEnabled;
    AmbientUpdateState& m_state;
    QUuid m_loopID = QUuid::createUuid();
    quint64 m_generation = 0;
    bool m_testRun = false;
};
