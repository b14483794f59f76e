#pragma once

#include "platform/wallclock.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <mutex>

// A short-lived table of paths that a flow's own nodes just changed, so that
// the flow's file triggers ignore the application's own changes. File
// actions record the paths they touch; the trigger coordinator asks before it
// starts a run for a file event.
class SelfEventSuppressor {
public:
    struct Key {
        QUuid workflowID;
        QString path; // normalised
        bool operator==(const Key&) const = default;
    };

    explicit SelfEventSuppressor(const WallClock& clock) : m_clock(clock) { }

    // The process-wide instance, on the system clock.
    static SelfEventSuppressor& shared();

    // Drops events of the flow for each non-empty path until `seconds` from
    // now. A later call never shortens a window that reaches further.
    void suppress(const QUuid& workflowID, const QStringList& paths, double seconds);

    // How long a written path is remembered as the flow's own, past its
    // suppression window: an event for it that still comes (late, or after the
    // window) tells the loop breaker the flow re-triggers itself.
    static constexpr double writtenMemorySeconds = 300.0;

    struct Verdict {
        bool suppress = false;     // the event is the flow's own change: drop it
        bool ownWrite = false;     // the flow's runs wrote the path recently
        bool operator==(const Verdict&) const = default;
    };

    // Whether an event of the flow for the path is to be dropped now. A fresh
    // entry stays for further events; an expired one is removed.
    [[nodiscard]] bool shouldSuppress(const QUuid& workflowID, const QString& path)
    {
        return judge(workflowID, path).suppress;
    }
    // The same answer, and whether the flow wrote the path within the
    // written memory (one normalisation for both).
    [[nodiscard]] Verdict judge(const QUuid& workflowID, const QString& path);

    // The form under which paths are compared: cleaned, "~" expanded, symbolic
    // links resolved as far as the path exists, lower-cased, in Unicode
    // canonical composition.
    static QString normalisedPath(const QString& path);

private:
    const WallClock& m_clock;
    void pruneWritten(const QDateTime& now);

    std::mutex m_mutex;
    QHash<Key, QDateTime> m_expiries;
    // When each path was last written by the flow; pruned of entries older
    // than the written memory once the table doubles, so a burst of writes
    // costs no walk per write.
    QHash<Key, QDateTime> m_written;
    qsizetype m_writtenPruneAt = 1024;
};

size_t qHash(const SelfEventSuppressor::Key& key, size_t seed = 0);
