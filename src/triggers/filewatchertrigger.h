#pragma once

#include "model/payload.h"
#include "model/workflownode.h"
#include "triggers/filewatchhub.h"
#include "triggers/folderwalk.h"
#include "triggers/pathfollower.h"
#include "triggers/triggerprotocol.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class TimeoutScheduling;
class WallClock;

// The coarse kind of a file by its extension: "Images", "Videos", "Audio",
// "Documents", "Spreadsheets", "Presentations", "Archives" or "Other".
QString fileKind(const QString& fileName);

// Fires a flow when files change ("trigger.file_changed" watches one file,
// "trigger.directory_changed" a folder and, by choice, everything below it).
// Watches through the process's one inotify instance (FileWatchHub); each
// path's changes wait out a quiet period of 0.8 s and then fire once with the
// last change.
//
// What is watched is the folder the configured path names, whatever happens
// on the way to it: the PathFollower tells when a folder on the way was
// renamed, removed or made, or a link re-pointed, and the watcher then lets
// go of the folder it watched and watches what the path names now (or waits
// for it, saying so). A folder that comes to the path again, unchanged,
// fires nothing: the folders that leave are remembered, and on their return
// only what changed while they were away is reported. Another folder at the
// path, or one that first appears there, is new: what it holds is reported
// as created, as a new sub-folder's contents are. A sub-folder moved out
// of the tree leaves the watch.
//
// A watcher that cannot watch (no instance, no watch, its folder missing)
// says so as a state in the hub, under its node, besides the trigger error
// it fires once, and tries again every few seconds until it can; the state
// goes when it watches again. At the system's limit of watches the folders
// left unwatched are said once and tried again, a slice at a time.
//
// A burst is handled in slices of the hub's length, the event loop turning
// between them: every walk of folders (watching a tree, listing new folders,
// the rescan after a queue overflow, a returning folder), and the deliveries
// of paths whose quiet periods end together.
class FileWatcherTrigger final : public TriggerProtocol, private FileWatchHub::Client {
public:
    enum class Mode { File, Directory };

    static constexpr double debounceInterval = 0.8;
    static constexpr double retryInterval = 5.0;

    FileWatcherTrigger(const WorkflowNode& node, Mode mode, const WallClock& clock, TimeoutScheduling& scheduler,
                       FileWatchHub& hub);
    ~FileWatcherTrigger() override;

    void start() override;
    void stop() override;

    QString watchPath() const { return m_watchPath; }
    std::optional<QString> filterFileName() const { return m_filterFileName; }
    bool recursive() const { return m_recursive; }
    bool isWatching() const { return m_rootWatch >= 0; }
    // What the hub has queued now, for every watcher of the hub.
    void processPendingEvents() { m_hub.processPendingEvents(); }

    // How a folder's watch is added: inotify_add_watch(2) unless a test puts
    // its own in front of it (the system's watch limit cannot be lowered for
    // one test). Returns the watch descriptor, or -1 with errno set.
    using AddWatch = FileWatchHub::AddWatch;
    void setAddWatch(AddWatch addWatch) { m_addWatch = std::move(addWatch); }

private:
    void watchEvent(int wd, quint32 mask, const QString& name) override;
    void watchesOverflowed() override;

    bool below() const { return m_mode == Mode::Directory && m_recursive; }
    void tryWatching();
    bool watchRoot();
    void letGo();
    void leaveTree(const QString& folder);
    void retry();
    void cannotWatch(const QString& text);
    void reportUnwatched(const QStringList& folders);
    void settleProblem();
    void scheduleRetry();
    void walk(FolderWalk::Job job);
    void continueWalk();
    bool enter(const FolderWalk::Job& job, QStringList& unwatched);
    FileTime rescanSince() const;
    bool reports(const QString& path) const;
    void handle(const QString& path, quint32 mask);
    void scheduleQuiet();
    void deliverDue();
    struct Pending;
    void deliver(const QString& path, const Pending& pending);
    void noteReported(const QStringList& paths);
    void noteSeen(const QString& path);

    const WallClock& m_clock;
    TimeoutScheduling& m_scheduler;
    FileWatchHub& m_hub;
    const QUuid m_nodeID;
    const Mode m_mode;
    QString m_watchPath;
    std::optional<QString> m_filterFileName;
    bool m_recursive = false;
    QString m_eventTypeFilter;
    bool m_started = false;
    // The first look after start: a tree there already is watched, not listed.
    bool m_firstLook = false;
    PathFollower m_follower;
    // The folder the path named when it was watched (none once it is
    // removed: its inode may be another folder's next).
    int m_rootWatch = -1;
    std::optional<FolderIdentity> m_root;
    FileTime m_watchedSince = 0;
    QHash<int, QString> m_watches;  // watch descriptor to folder
    // Folders that were at the path and left it (the latest few), with
    // what a return reports changes since: their leaving, or their
    // watching where that came later (what was there before was not new).
    struct Departed {
        FolderIdentity folder;
        FileTime since;
    };
    std::deque<Departed> m_departed;
    FolderWalk m_walk;
    QUuid m_walkID;
    // The earliest time a queued walk reports changes since.
    std::optional<FileTime> m_walkSince;
    bool m_rescanning = false;
    int m_rescanFound = 0;
    // Folders left unwatched at the system's watch limit, said once.
    QSet<QString> m_unwatched;
    // Folders the walk under way could not watch, said together when it
    // ends (a walk cut into many slices on a busy machine says it once).
    QStringList m_unwatchedThisWalk;
    // What it cannot watch now, as told to the hub and fired once.
    std::optional<QString> m_problem;
    QUuid m_retryID;
    // When the queue was last read whole: an overflow rescans for what was
    // made since, skipping what was taken in since.
    QDateTime m_lastReadAt;
    QHash<QString, FileTime> m_seen;
    qsizetype m_seenPruneAt = 4096;
    // Each path waits out its quiet period in deadline order behind one
    // timeout (thousands of paths in a burst would otherwise each hold a
    // timer of their own).
    struct Pending {
        QString changeType;
        QDateTime changedAt;
        std::multimap<double, QString>::iterator due;
    };
    QHash<QString, Pending> m_pending;
    std::multimap<double, QString> m_dueOrder;
    QUuid m_quietID;
    std::optional<double> m_quietAt;
    // Paths a walk reported, with the hub's reads so far then: an event
    // read by then is already in that report.
    QHash<QString, quint64> m_reported;
    quint64 m_reportedUpTo = 0;
    std::shared_ptr<FileWatcherTrigger*> m_self;
    AddWatch m_addWatch;
};
