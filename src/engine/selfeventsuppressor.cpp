#include "engine/selfeventsuppressor.h"

#include "engine/executioncontext.h"
#include "platform/filenames.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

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
    if (path.isEmpty() || ::stat(encodeFileName(path).constData(), &status) != 0)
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
    const bool called = !chain.isEmpty() && chain.first() != *flow;
    QList<Owner> owners { { *flow, seconds, !called } };
    if (called)
        owners.append({ chain.first(), std::nullopt, true });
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
            QHash<QUuid, Entry>& byFlow = m_entries[it.key()];
            const qsizetype before = byFlow.size();
            Entry& entry = byFlow[owner.workflowID];
            m_entryCount += byFlow.size() - before;
            entry.writtenAt = now;
            entry.left = it.value();
            entry.topWriter = owner.top;
            if (until && (!entry.suppressUntil || *entry.suppressUntil < *until))
                entry.suppressUntil = until;
        }
    }
    if (m_entryCount > m_pruneAt)
        prune(now);
}

void SelfEventSuppressor::prune(std::chrono::steady_clock::time_point now)
{
    const auto oldest = now - std::chrono::milliseconds(qint64(writtenMemorySeconds * 1000.0));
    m_entryCount = 0;
    for (auto path = m_entries.begin(); path != m_entries.end();) {
        for (auto it = path->begin(); it != path->end();) {
            if (it->writtenAt < oldest && (!it->suppressUntil || *it->suppressUntil < now))
                it = path->erase(it);
            else
                ++it;
        }
        m_entryCount += path->size();
        if (path->isEmpty())
            path = m_entries.erase(path);
        else
            ++path;
    }
    m_pruneAt = std::max<qsizetype>(1024, m_entryCount * 2);
}

SelfEventSuppressor::Verdict SelfEventSuppressor::judge(const QUuid& workflowID, const QString& path)
{
    if (path.isEmpty())
        return {};
    const auto now = m_clock.monotonicNow();
    const QString key = normalisedPath(path);
    QHash<QUuid, Entry> entries;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_entries.find(key);
        if (found == m_entries.end())
            return {};
        if (auto own = found->find(workflowID);
            own != found->end() && own->suppressUntil && *own->suppressUntil < now)
            own->suppressUntil.reset();
        entries = *found;
    }
    // Read outside the lock: an entry speaks for the event only while the
    // path still holds what its flow left there.
    std::optional<Mark> current;
    const auto stillLeft = [&](const Entry& entry) {
        if (!entry.left)
            return true;
        if (!current)
            current = Mark::of(path);
        return entry.left->contains(*current);
    };
    const auto memory = std::chrono::milliseconds(qint64(writtenMemorySeconds * 1000.0));
    Verdict verdict;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (!stillLeft(*it))
            continue;
        const bool recent = now - it->writtenAt <= memory;
        if (it.key() == workflowID) {
            verdict.suppress = it->suppressUntil.has_value();
            verdict.ownWrite = recent;
        }
        if (recent && it->topWriter)
            verdict.writers.append(it.key());
    }
    std::sort(verdict.writers.begin(), verdict.writers.end());
    return verdict;
}
