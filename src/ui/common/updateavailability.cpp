#include "ui/common/updateavailability.h"


#include <QXmlStreamReader>

std::optional<AppcastFirstItem> parseAppcastFirstItem(const QByteArray& document)
{
    QXmlStreamReader reader(document);
    reader.setNamespaceProcessing(false);

    bool inItem = false;
    bool doneFirstItem = false;
    QString captured;
    std::optional<QString> pendingShort, pendingVersion, pendingLink;
    AppcastFirstItem result;

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (doneFirstItem)
                break;
            const QString name = reader.qualifiedName().toString();
            if (name == QLatin1String("item")) {
                inItem = true;
                break;
            }
            if (!inItem)
                break;
            captured.clear();
            if (name == QLatin1String("enclosure")) {
                const QXmlStreamAttributes attributes = reader.attributes();
                for (const QXmlStreamAttribute& a : attributes) {
                    if (a.qualifiedName() == UpdateFeed::shortVersionName)
                        pendingShort = a.value().toString();
                    else if (a.qualifiedName() == UpdateFeed::versionName)
                        pendingVersion = a.value().toString();
                }
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (inItem && !doneFirstItem && !reader.isCDATA())
                captured += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            if (doneFirstItem)
                break;
            const QString name = reader.qualifiedName().toString();
            if (name == QLatin1String("item")) {
                result.version = pendingShort ? pendingShort : pendingVersion;
                result.link = pendingLink;
                doneFirstItem = true;
                inItem = false;
            } else if (inItem) {
                const QString text = captured.trimmed();
                if (name == UpdateFeed::shortVersionName)
                    pendingShort = text;
                else if (name == UpdateFeed::versionName)
                    pendingVersion = text;
                else if (name == QLatin1String("link"))
                    pendingLink = text;
                captured.clear();
            }
            break;
        }
        default:
            break;
        }
    }
    if (reader.hasError())
        return std::nullopt;
    return result;
}

void AmbientUpdateState::setAvailableVersion(const std::optional<QString>& version)
{
    if (version == m_availableVersion)
        return;
    m_availableVersion = version;
    emit availableVersionChanged();
}

void AmbientUpdateState::setChecking(bool checking)
{
    if (checking == m_isChecking)
        return;
    m_isChecking = checking;
    emit isCheckingChanged();
}

void AmbientUpdateState::setLastChecked(const QDateTime& when)
{
    if (m_lastChecked == when)
        return;
    m_lastChecked = when;
    emit lastCheckedChanged();
}

void AmbientUpdateState::setReleaseLink(const std::optional<QUrl>& link)
{
    m_releaseLink = link;
}

UpdateAvailabilityChecker::UpdateAvailabilityChecker(std::optional<QUrl> feedURL, QString currentVersion,
                                                     std::shared_ptr<UpdateFeedFetching> fetcher,
                                                     TimeoutScheduling& scheduler,
                                                     std::function<bool()> automaticChecksEnabled,
                                                     AmbientUpdateState& state, QObject* parent)
    : QObject(parent), m_feedURL(std::move(feedURL)), m_currentVersion(std::move(currentVersion)),
      m_fetcher(std::move(fetcher)), m_scheduler(scheduler),
      m_automaticChecksEnabled(std::move(automaticChecksEnabled)), m_state(state)
{
}

UpdateAvailabilityChecker::~UpdateAvailabilityChecker()
{
    m_scheduler.cancel(m_loopID);
}

std::optional<QUrl> UpdateAvailabilityChecker::feedURLFromSetting(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (text.trimmed().isEmpty() || !url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

void UpdateAvailabilityChecker::start()
{
    if (m_testRun)
        return;
    if (m_automaticChecksEnabled && !m_automaticChecksEnabled())
        return;
    check();
    const quint64 generation = ++m_generation;
    m_scheduler.schedule(m_loopID, recheckInterval, [this, generation] { loopTick(generation); });
}

void UpdateAvailabilityChecker::loopTick(quint64 generation)
{
    if (generation != m_generation)
        return;
    // The next wait begins when this check has finished.
    checkThen([this, generation] {
        if (generation == m_generation)
            m_scheduler.schedule(m_loopID, recheckInterval, [this, generation] { loopTick(generation); });
    });
}

void UpdateAvailabilityChecker::check()
{
    checkThen({});
}

void UpdateAvailabilityChecker::checkThen(std::function<void()> after)
{
    if (!m_feedURL) {
        m_state.setAvailableVersion(std::nullopt);
        if (after)
            after();
        return;
    }
    m_state.setChecking(true);
    QPointer<UpdateAvailabilityChecker> self(this);
    AmbientUpdateState* state = &m_state;
    const QString current = m_currentVersion;
    m_fetcher->fetch(*m_feedURL, &m_state, [self, state, current, after](std::optional<QByteArray> body) {
        // The result lands in the shared state even when the checker is gone.
        const std::optional<AppcastFirstItem> item = body ? parseAppcastFirstItem(*body) : std::nullopt;
        if (item && item->version) {
            state->setAvailableVersion(isVersionNewer(*item->version, current) ? item->version : std::nullopt);
            std::optional<QUrl> link;
            if (item->link) {
                const QUrl url(*item->link);
                const QString scheme = url.scheme().toLower();
                if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
                    link = url;
            }
            state->setReleaseLink(link);
            state->setLastChecked(QDateTime::currentDateTime());
        }
        state->setChecking(false);
        if (self && after)
            after();
    });
}
