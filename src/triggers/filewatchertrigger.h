#pragma once

#include "model/payload.h"
#include "model/workflownode.h"
#include "triggers/filewatchhub.h"
#include "triggers/triggerprotocol.h"

#include <QDateTime>
#include <QDirIterator>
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
// A watcher that cannot watch (no instance, no watch, its folder missing or
// gone) says so as a state in the hub, under its node, besides the trigger
// error it fires once, and tries again every few seconds until it can; the
// state goes when it watches again. A watched folder that goes away is
// looked for again at once, and its return is seen on its parent's watch;
// what it holds when it comes back (or first appears) is reported as
// created, as a new sub-folder's contents are. A queue overflow rescans the
// watched folders for what was made meanwhile. A burst is handled in slices
// of the hub's length, the event loop turning between them: the listing of
// new folders, the rescan, and the deliveries of paths whose quiet periods
// end together.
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

    void tryWatching();
    void cannotWatch(const QString& text);
    void scheduleRetry();
    void addWatch(const QString& folder, bool andBelow, bool folderWatched = false);
    int addOneWatch(const QString& folder);
    void reportUnwatched(const QString& folder, int unwatched);
    void lostWatchedFolder();
    void watchParent();
    void unwatchParent();
    void listLater(const QString& folder);
    void continueListing();
    void listAsCreated(const QString& folder);
    QDateTime rescanSince() const;
    void continueRescan();
    void handle(const QString& path, quint32 mask);
    void scheduleQuiet();
    void deliverDue();
    struct Pending;
    void deliver(const QString& path, const Pending& pending);
    void noteReported(const QStringList& paths);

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
    int m_rootWatch = -1;
    QHash<int, QString> m_watches;  // watch descriptor to folder
    // The watched folder's parent, watched while the folder is missing so
    // that its return is seen at once.
    int m_parentWatch = -1;
    // The watched folder was missing: what it holds once watched is new.
    bool m_listWhenWatched = false;
    // New folders waiting to be watched and listed, a slice at a time.
    std::deque<QString> m_toList;
    QSet<QString> m_listingQueued;
    QUuid m_listID;
    // What it cannot watch now, as told to the hub and fired once.
    std::optional<QString> m_problem;
    QUuid m_retryID;
    // When the queue was last read whole: an overflow rescans for what was
    // made since, skipping what was delivered since.
    QDateTime m_lastReadAt;
    QHash<QString, QDateTime> m_delivered;
    qsizetype m_deliveredPruneAt = 4096;
    // A rescan after an overflow goes through the watched folder a slice at
    // a time, the event loop turning between slices.
    struct Rescan {
        std::unique_ptr<QDirIterator> inside;
        QDateTime since;
        int found = 0;
    };
    std::unique_ptr<Rescan> m_rescan;
    QUuid m_rescanID;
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
    // Paths a rescan (or a folder's listing) reported, with the hub's reads
    // so far then: an event read by then is already in that report.
    QHash<QString, quint64> m_reported;
    quint64 m_reportedUpTo = 0;
    std::shared_ptr<FileWatcherTrigger*> m_self;
    AddWatch m_addWatch;
};
