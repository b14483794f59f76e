#include "engine/selfeventsuppressor.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

size_t qHash(const SelfEventSuppressor::Key& key, size_t seed)
{
    return qHashMulti(seed, key.workflowID, key.path);
}

SelfEventSuppressor& SelfEventSuppressor::shared()
{
    static SelfEventSuppressor instance(SystemClock::shared());
    return instance;
}

namespace {

// Resolves links in the longest leading part of the path that exists, so a
// file that was just deleted or moved away still matches the same file
// reached through a linked folder.
QString resolvingLinks(const QString& cleaned)
{
    QString existing = cleaned;
    QString rest;
    while (!existing.isEmpty()) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + u'/' + rest);
        const int slash = int(existing.lastIndexOf(u'/'));
        if (slash <= 0)
            break;
        const QString last = existing.mid(slash + 1);
        rest = rest.isEmpty() ? last : last + u'/' + rest;
        existing = existing.left(slash);
    }
    return cleaned;
}

} // namespace

QString SelfEventSuppressor::normalisedPath(const QString& path)
{
    QString expanded = path;
    if (expanded == u'~' || expanded.startsWith(QStringLiteral("~/")))
        expanded = QDir::homePath() + expanded.mid(1);
    QString cleaned = QDir::cleanPath(expanded);
    if (QDir::isRelativePath(cleaned))
        cleaned = QDir::cleanPath(QDir::current().absoluteFilePath(cleaned));
    const QString resolved = resolvingLinks(cleaned);
    // Composition last: lower-casing can leave a string that is no longer
    // composed, and two spellings must meet in one form.
    return resolved.normalized(QString::NormalizationForm_C).toLower().normalized(QString::NormalizationForm_C);
}

void SelfEventSuppressor::suppress(const QUuid& workflowID, const QStringList& paths, double seconds)
{
    const QDateTime now = m_clock.now();
    const QDateTime expiry = now.addMSecs(qint64(seconds * 1000.0));
    std::lock_guard lock(m_mutex);
    for (auto it = m_expiries.begin(); it != m_expiries.end();) {
        if (it.value() <= now)
            it = m_expiries.erase(it);
        else
            ++it;
    }
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        const Key key { workflowID, normalisedPath(path) };
        m_written.insert(key, now);
        auto found = m_expiries.find(key);
        if (found != m_expiries.end() && found.value() > expiry)
            continue;
        m_expiries.insert(key, expiry);
    }
    if (m_written.size() > m_writtenPruneAt)
        pruneWritten(now);
}

void SelfEventSuppressor::pruneWritten(const QDateTime& now)
{
    const QDateTime oldest = now.addMSecs(-qint64(writtenMemorySeconds * 1000.0));
    for (auto it = m_written.begin(); it != m_written.end();) {
        if (it.value() < oldest)
            it = m_written.erase(it);
        else
            ++it;
    }
    m_writtenPruneAt = std::max<qsizetype>(1024, m_written.size() * 2);
}

SelfEventSuppressor::Verdict SelfEventSuppressor::judge(const QUuid& workflowID, const QString& path)
{
    if (path.isEmpty())
        return {};
    const QDateTime now = m_clock.now();
    std::lock_guard lock(m_mutex);
    const Key key { workflowID, normalisedPath(path) };
    Verdict verdict;
    if (auto written = m_written.constFind(key); written != m_written.constEnd())
        verdict.ownWrite = written.value().msecsTo(now) <= qint64(writtenMemorySeconds * 1000.0);
    auto found = m_expiries.find(key);
    if (found == m_expiries.end())
        return verdict;
    if (found.value() >= now) {
        verdict.suppress = true;
        return verdict;
    }
    m_expiries.erase(found);
    return verdict;
}
