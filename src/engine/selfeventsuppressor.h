#pragma once

#include "platform/wallclock.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <mutex>
#include <optional>

class ExecutionContext;

// A short-lived table of paths that a flow's own nodes just changed, so that
// the flow's file triggers ignore the application's own changes. File
// actions record the paths they touch; the trigger coordinator asks before it
// starts a run for a file event.
//
// What is recorded is what the operation left at each path: the item it
// wrote (its identity and content stamp) or nothing (a file moved away,
// renamed, deleted or trashed). An event counts as the flow's own only while
// the path still holds what the operation left: a new file from outside that
// later takes the name, or an outside write to a file the flow also writes,
// is an event of its own.
class SelfEventSuppressor {
public:
    // What a path holds: nothing, or an item told by its device and inode
    // and, for anything but a folder (whose stamp moves with every entry
    // made in it), its size and modification time.
    struct Mark {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Mark&) const = default;
        static Mark of(const QString& path);
    };

    explicit SelfEventSuppressor(const WallClock& clock) : m_clock(clock) { }

    // The process-wide instance, on the system clock.
    static SelfEventSuppressor& shared();

    // Drops events of the flow for each non-empty path until `seconds` from
    // now, while the path holds what it holds now (read here, after the
    // operation). A later call never shortens a window that reaches further.
    void suppress(const QUuid& workflowID, const QStringList& paths, double seconds);
    // The same for paths of helper items the operation made and removed
    // under names of its own (drafts, items set aside): every event on them
    // is the flow's, whatever the path holds when it comes.
    void suppressHelpers(const QUuid& workflowID, const QStringList& paths, double seconds);
    // Remembers the paths as written by the flow's runs, without dropping
    // their events: what a flow it called wrote counts toward a loop of the
    // calling flow, and is not that flow's own operation.
    void noteWritten(const QUuid& workflowID, const QStringList& paths);

    // What a node of a run changed: suppressed for the run's flow and
    // remembered as written by the top flow of its call chain (the flow
    // whose fire started the chain of calls), for every flow's loop rule.
    // Nothing when the run has no flow.
    void recordRun(const ExecutionContext& context, const QStringList& paths, double seconds);
    void recordRunHelpers(const ExecutionContext& context, const QStringList& paths, double seconds);

    // How long a flow's own file triggers ignore what its nodes changed.
    static constexpr double ownChangeSeconds = 10.0;

    // How long a written path is remembered as the flow's own, past its
    // suppression window: an event for it that still comes (late, or after the
    // window) tells the loop breaker the flow re-triggers itself.
    static constexpr double writtenMemorySeconds = 300.0;

    struct Verdict {
        bool suppress = false;     // the event is the flow's own change: drop it
        bool ownWrite = false;     // the path holds what the flow's runs recently left there
        // The flows whose runs recently left what the path holds, each as
        // the top flow of the writing run's call chain (any flow, the asking
        // one included), in no particular order: what a loop through
        // several flows is told by.
        QList<QUuid> writers;
        bool operator==(const Verdict&) const = default;
    };

    // Whether an event of the flow for the path is to be dropped now.
    [[nodiscard]] bool shouldSuppress(const QUuid& workflowID, const QString& path)
    {
        return judge(workflowID, path).suppress;
    }
    // The same answer, whether the flow wrote the path within the written
    // memory, and which flows' runs did (one normalisation for all).
    [[nodiscard]] Verdict judge(const QUuid& workflowID, const QString& path);

    // The form under which paths are compared: cleaned, "~" expanded, symbolic
    // links resolved as far as the path exists, lower-cased, in Unicode
    // canonical composition.
    static QString normalisedPath(const QString& path);

private:
    struct Entry {
        // On the clock's monotonic reading: the windows never follow a
        // change of the wall time.
        std::chrono::steady_clock::time_point writtenAt;
        std::optional<std::chrono::steady_clock::time_point> suppressUntil;  // none: remembered, not suppressed
        std::optional<QList<Mark>> left; // none: any state (a helper's path)
        // Written by a run this flow's own fire started (the top of its
        // call chain), not only by a run it was called in.
        bool topWriter = false;
    };
    // Who an entry is recorded for: a flow, its suppression window (none:
    // remembered only), and whether it is the top of the writing run's
    // call chain.
    struct Owner {
        QUuid workflowID;
        std::optional<double> seconds;
        bool top = true;
    };
    void record(const QList<Owner>& owners, const QStringList& paths, bool helpers);
    void recordForRun(const ExecutionContext& context, const QStringList& paths, double seconds, bool helpers);
    void prune(std::chrono::steady_clock::time_point now);

    const WallClock& m_clock;
    std::mutex m_mutex;
    // By normalised path, then by flow: one look-up answers both the asking
    // flow's suppression and which flows wrote the path. Pruned of entries
    // older than the written memory once the table doubles, so a burst of
    // writes costs no walk per write.
    QHash<QString, QHash<QUuid, Entry>> m_entries;
    qsizetype m_entryCount = 0;
    qsizetype m_pruneAt = 1024;
};
