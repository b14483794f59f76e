#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <QHash>
#include <QString>

#include <deque>
#include <memory>
#include <optional>

struct __dirstream;

// A time as file times are kept: nanoseconds since the epoch. The kernel
// stamps a change from its coarse clock (a tick behind the real-time one)
// or, now and then, from the real-time clock itself; which one, a reader
// cannot tell. So a change made from now on is stamped no earlier than
// earliestStampFromNowOn(), and one made so far no later than
// latestStampSoFar(); a change in between, in the same tick, may read as
// either.
using FileTime = qint64;
FileTime earliestStampFromNowOn();
FileTime latestStampSoFar();
FileTime fileTimeOf(const QDateTime& time);

// Folders waiting to be gone through, and the one being read, an entry at a
// time, so that a walk of a large tree can stop after any entry and go on
// at the next turn of the event loop. Names are read with readdir(3) and
// kept whole (decodeFileName).
class FolderWalk {
public:
    // What a folder's entries are reported as.
    enum class Report {
        Nothing,       // only watched (a tree that was there before)
        AsCreated,     // a folder that is new where it is
        ChangedSince,  // a folder known before: what changed since `since`
    };
    struct Job {
        QString folder;
        Report report = Report::Nothing;
        FileTime since = 0;
    };
    struct Entry {
        QString path;
        bool isFolder = false; // a folder, not a link to one
        // What makes it new where it is: a file's last status change, a
        // folder's making (its birth time, where the file system keeps
        // one). Read only for Report::ChangedSince.
        FileTime changedAt = 0;
    };

    FolderWalk();
    ~FolderWalk();

    // Queued once: a folder already waiting is gone through once, reporting
    // what either job would (everything, or what changed since the earlier).
    void push(Job job);
    bool isEmpty() const { return m_jobs.empty() && !m_open; }
    void clear();

    // The next folder to go through, when none is open.
    std::optional<Job> takeFolder();
    bool isOpen() const { return m_open != nullptr; }
    // Opens a folder taken; false when it cannot be read (gone again).
    bool open(const Job& job);
    const Job& openJob() const { return m_openJob; }
    // The next entry of the open folder; none at its end (then it is closed).
    std::optional<Entry> next();

private:
    struct Closer {
        void operator()(__dirstream* dir) const;
    };
    std::deque<Job> m_jobs;
    QHash<QString, Job*> m_queued; // deque elements stay put as it grows and shrinks at its ends
    std::unique_ptr<__dirstream, Closer> m_open;
    Job m_openJob;
};
