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

    // Whether an event of the flow for the path is to be dropped now. A fresh
    // entry stays for further events; an expired one is removed.
    [[nodiscard]] bool shouldSuppress(const QUuid& workflowID, const QString& path);

    // The form under which paths are compared: cleaned, "~" expanded, symbolic
    // links resolved as far as the path exists, lower-cased, in Unicode
    // canonical composition.
    static QString normalisedPath(const QString& path);

private:
    const WallClock& m_clock;
    std::mutex m_mutex;
    QHash<Key, QDateTime> m_expiries;
};

size_t qHash(const SelfEventSuppressor::Key& key, size_t seed = 0);
