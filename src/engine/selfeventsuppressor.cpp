#include "engine/selfeventsuppressor.h"

#include "engine/executioncontext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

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

SelfEventSuppressor::Mark SelfEventSuppressor::Mark::of(const QString& path)
{
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    Mark mark { true, quint64(status.st_dev), quint64(status.st_ino), 0, 0 };
    if (!S_ISDIR(status.st_mode)) {
        mark.size = qint64(status.st_size);
        mark.modifiedNs = qint64(status.st_mtim.tv_sec) * 1'000'000'000 + qint64(status.st_mtim.tv_nsec);
    }
    return mark;
}

void SelfEventSuppressor::suppress(const QUuid& workflowID, const QStringList& paths, double seconds)
{
    record({ { workflowID, seconds } }, paths, false);
}

void SelfEventSuppressor::suppressHelpers(const QUuid& workflowID, const QStringList& paths, double seconds)
{
    record({ { workflowID, seconds } }, paths, true);
}

void SelfEventSuppressor::noteWritten(const QUuid& workflowID, const QStringList& paths)
{
    record({ { workflowID, std::nullopt } }, paths, false);
}

void SelfEventSuppressor::recordRun(const ExecutionContext& context, const QStringList& paths, double seconds)
{
    recordForRun(context, paths, seconds, false);
}

void SelfEventSuppressor::recordRunHelpers(const ExecutionContext& context, const QStringList& paths, double seconds)
{
    recordForRun(context, paths, seconds, true);
}

void SelfEventSuppressor::recordForRun(const ExecutionContext& context, const QStringList& paths, double seconds,
                                       bool helpers)
{
    const std::optional<QUuid> flow = context.workflowID();
    if (!flow)
        return;
    // A loop runs through the flow whose trigger started the chain of calls:
    // what a called flow writes is that flow's doing too.
    const QList<QUuid>& chain = context.callStack().entries;
    QList<Owner> owners { { *flow, seconds } };
    if (!chain.isEmpty() && chain.first() != *flow)
        owners.append({ chain.first(), std::nullopt });
    record(owners, paths, helpers);
}

void SelfEventSuppressor::record(const QList<Owner>& owners, const QStringList& paths, bool helpers)
{
    // Two spellings of one key in one operation (a rename that changes only
    // the letter case) each leave a state that is the flow's own.
    QHash<QString, std::optional<QList<Mark>>> marked;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        std::optional<QList<Mark>>& left = marked[normalisedPath(path)];
        if (!helpers)
            left = left.value_or(QList<Mark>()) << Mark::of(path);
    }
    const auto now = m_clock.monotonicNow();
    std::lock_guard lock(m_mutex);
    for (const Owner& owner : owners) {
        std::optional<std::chrono::steady_clock::time_point> until;
        if (owner.seconds)
            until = now + std::chrono::milliseconds(qint64(*owner.seconds * 1000.0));
        for (auto it = marked.cbegin(); it != marked.cend(); ++it) {
            Entry& entry = m_entries[Key { owner.workflowID, it.key() }];
            entry.writtenAt = now;
            entry.left = it.value();
            if (until && (!entry.suppressUntil || *entry.suppressUntil < *until))
                entry.suppressUntil = until;
        }
    }
    if (m_entries.size() > m_pruneAt)
        prune(now);
}

void SelfEventSuppressor::prune(std::chrono::steady_clock::time_point now)
{
    const auto oldest = now - std::chrono::milliseconds(qint64(writtenMemorySeconds * 1000.0));
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->writtenAt < oldest && (!it->suppressUntil || *it->suppressUntil < now))
            it = m_entries.erase(it);
        else
            ++it;
    }
    m_pruneAt = std::max<qsizetype>(1024, m_entries.size() * 2);
}

SelfEventSuppressor::Verdict SelfEventSuppressor::judge(const QUuid& workflowID, const QString& path)
{
    if (path.isEmpty())
        return {};
    const auto now = m_clock.monotonicNow();
    const Key key { workflowID, normalisedPath(path) };
    Entry entry;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_entries.find(key);
        if (found == m_entries.end())
            return {};
        if (found->suppressUntil && *found->suppressUntil < now)
            found->suppressUntil.reset();
        entry = *found;
    }
    // Read outside the lock: the event is the flow's own only while the path
    // still holds what the flow left there.
    if (entry.left && !entry.left->contains(Mark::of(path)))
        return {};
    return Verdict {
        .suppress = entry.suppressUntil.has_value(),
        .ownWrite = now - entry.writtenAt <= std::chrono::milliseconds(qint64(writtenMemorySeconds * 1000.0)),
    };
}
