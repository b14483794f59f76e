#include "triggers/filewatchertrigger.h"

#include "model/nodeconfig.h"
#include "platform/filenames.h"
#include "platform/wallclock.h"
#include "platform/timeoutscheduling.h"
#include "triggers/triggerservices.h"

#include <QDir>

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFileWatcher, "com.ferrowisps.app.file-watcher")

namespace {

constexpr quint32 kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM
                               | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// A path whose quiet period ends within this is due now: a timer may come
// due a hair before the clock it was set from reads its deadline.
constexpr double kDueSlack = 1e-3;

QString expandedHome(const QString& path)
{
    if (path == u"~")
        return QDir::homePath();
    if (path.startsWith(QStringLiteral("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString withoutLastComponent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString lastComponent(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

bool itemExists(const QString& path)
{
    struct stat info {};
    return ::lstat(encodeFileName(path).constData(), &info) == 0;
}

// The folder all of `folders` are in, or below.
QString commonFolder(const QStringList& folders)
{
    QString common = withoutLastComponent(folders.first());
    for (const QString& folder : folders) {
        while (!common.isEmpty() && common != u"/" && !folder.startsWith(common + u'/'))
            common = withoutLastComponent(common);
    }
    return common;
}

constexpr FileTime kSecond = 1'000'000'000;

// How many folders that left the path are remembered, for their return.
constexpr std::size_t kDepartedKept = 16;

}  // namespace

QString fileKind(const QString& fileName)
{
    const QString name = lastComponent(fileName);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot <= 0 ? QString() : name.mid(dot + 1).toLower();
    static const QList<std::pair<QString, QStringList>> kinds{
        {QStringLiteral("Images"), {"jpg", "jpeg", "png", "gif", "heic", "heif", "webp", "tiff", "tif", "bmp", "svg"}},
        {QStringLiteral("Videos"), {"mp4", "mov", "m4v", "avi", "mkv", "webm", "wmv", "flv"}},
        {QStringLiteral("Audio"), {"mp3", "wav", "aac", "flac", "m4a", "aiff", "ogg"}},
        {QStringLiteral("Documents"), {"pdf", "doc", "docx", "pages", "txt", "rtf", "md", "odt"}},
        {QStringLiteral("Spreadsheets"), {"xls", "xlsx", "numbers", "csv", "tsv"}},
        {QStringLiteral("Presentations"), {"ppt", "pptx", "key"}},
        {QStringLiteral("Archives"), {"zip", "tar", "gz", "tgz", "rar", "7z", "dmg", "pkg"}},
    };
    if (!extension.isEmpty()) {
        for (const auto& [kind, extensions] : kinds) {
            if (extensions.contains(extension))
                return kind;
        }
    }
    return QStringLiteral("Other");
}

FileWatcherTrigger::FileWatcherTrigger(const WorkflowNode& node, Mode mode, const WallClock& clock,
                                       TimeoutScheduling& scheduler, FileWatchHub& hub)
    : m_clock(clock), m_scheduler(scheduler), m_hub(hub), m_nodeID(node.id()), m_mode(mode),
      m_follower(hub, [this] { tryWatching(); }), m_walkID(QUuid::createUuid()), m_retryID(QUuid::createUuid()),
      m_quietID(QUuid::createUuid()), m_self(std::make_shared<FileWatcherTrigger*>(this))
{
    const AnyCodable::Map& config = node.config();
    // "~" means the home folder here as everywhere else the user types paths.
    const QString configured = expandedHome(nodeconfig::text(config, QStringLiteral("watchPath"), QString()));
    if (mode == Mode::File) {
        const QString cleaned = configured.isEmpty() ? QString() : QDir::cleanPath(configured);
        m_watchPath = withoutLastComponent(cleaned);
        m_filterFileName = lastComponent(cleaned);
        m_recursive = false;
    } else {
        m_watchPath = configured.isEmpty() ? QString() : QDir::cleanPath(configured);
        m_recursive = nodeconfig::flag(config, QStringLiteral("recursive"), true);
    }
    m_eventTypeFilter = nodeconfig::text(config, QStringLiteral("eventTypes"), QStringLiteral("all"));
}

FileWatcherTrigger::~FileWatcherTrigger()
{
    stop();
    m_scheduler.cancel(m_quietID);
}

void FileWatcherTrigger::start()
{
    if (m_started)
        return;
    m_started = true;
    m_firstLook = true;
    tryWatching();
}

void FileWatcherTrigger::stop()
{
    m_started = false;
    m_scheduler.cancel(m_retryID);
    m_scheduler.cancel(m_walkID);
    m_follower.stop();
    letGo();
    m_departed.clear();
    // A stopped watcher has nothing to say about watching.
    if (m_problem) {
        m_problem.reset();
        m_hub.setProblem(m_nodeID, std::nullopt);
    }
}

// Watches the folder the path names now, unless it watches it already:
// called at start, at each retry, and whenever the follower says the path
// may name another folder.
void FileWatcherTrigger::tryWatching()
{
    if (!m_started || m_watchPath.isEmpty())
        return;
    // First, so that whatever happens on the way from here on is heard of.
    m_follower.follow(m_watchPath);
    // The path may come to name another folder while its watch is added
    // (the watch takes whatever it names then): a few looks.
    for (int look = 0; look < 3; ++look) {
        const std::optional<FolderIdentity> named = folderIdentity(m_watchPath);
        if (m_rootWatch >= 0 && m_root && named == m_root)
            return;
        letGo();
        if (!named) {
            // Whatever it holds when it appears came after the watcher
            // started. Its making is seen on the follower's watches; a
            // retry besides.
            m_firstLook = false;
            cannotWatch(QStringLiteral("The watched folder does not exist: ") + m_watchPath);
            return;
        }
        // Whatever changes from here on is seen, or missed by the watcher;
        // a change in the same tick of the clock counts as after, so that
        // none is missed.
        const FileTime watchedSince = earliestStampFromNowOn();
        if (!watchRoot())
            return;
        if (folderIdentity(m_watchPath) != named)
            continue;
        m_root = named;
        m_watchedSince = watchedSince;
        // What it holds: a tree that was there at start is only watched;
        // a folder that was at the path before, what changed since it
        // left; any other, everything (it is new at the path).
        FolderWalk::Job job{m_watchPath,
                            std::exchange(m_firstLook, false) ? FolderWalk::Report::Nothing : FolderWalk::Report::AsCreated,
                            {}};
        const auto returning = std::find_if(m_departed.begin(), m_departed.end(),
                                            [&](const Departed& d) { return d.folder == *named; });
        if (returning != m_departed.end()) {
            job.report = FolderWalk::Report::ChangedSince;
            job.since = returning->since;
            m_departed.erase(returning);
        }
        settleProblem();
        walk(std::move(job));
        return;
    }
    // The path kept changing: the follower tells of the next change.
    letGo();
    scheduleRetry();
}

bool FileWatcherTrigger::watchRoot()
{
    if (!m_hub.open()) {
        cannotWatch(QStringLiteral("Cannot watch files: ") + QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    m_rootWatch = m_hub.addWatch(*this, m_watchPath, kWatchMask, m_addWatch);
    if (m_rootWatch < 0) {
        cannotWatch(errno == ENOSPC
                        ? QStringLiteral("The system's limit of file watches is reached: %1 is not watched "
                                         "(raise fs.inotify.max_user_watches)")
                              .arg(m_watchPath)
                        : QStringLiteral("Cannot watch %1: %2").arg(m_watchPath, QString::fromLocal8Bit(strerror(errno))));
        return false;
    }
    m_watches.insert(m_rootWatch, m_watchPath);
    if (m_lastReadAt.isNull())
        m_lastReadAt = QDateTime::currentDateTimeUtc();
    return true;
}

// Lets go of the folder watched: the path names another, or none, or the
// watcher stops. A folder that was not removed is remembered, for its return.
void FileWatcherTrigger::letGo()
{
    if (m_root) {
        std::erase_if(m_departed, [&](const Departed& d) { return d.folder == *m_root; });
        // It left after the queue was last read empty before the events
        // handed out now (it may be seen leaving long after, behind a
        // flood); a second of slack: status-change times and the clock read
        // here are not taken at the same instant.
        const FileTime left = std::min(earliestStampFromNowOn(), fileTimeOf(m_hub.backlogSince())) - kSecond;
        m_departed.push_back(Departed{*m_root, std::max(m_watchedSince, left)});
        if (m_departed.size() > kDepartedKept)
            m_departed.pop_front();
    }
    m_hub.removeWatches(*this);
    m_watches.clear();
    m_rootWatch = -1;
    m_root.reset();
    m_scheduler.cancel(m_walkID);
    m_walk.clear();
    m_walkSince.reset();
    m_rescanning = false;
    m_unwatched.clear();
    m_unwatchedThisWalk.clear();
}

// A sub-folder moved out of the tree: its watches (and its sub-folders')
// would report paths that name nothing.
void FileWatcherTrigger::leaveTree(const QString& folder)
{
    const QString inside = folder + u'/';
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (it.key() != m_rootWatch && (it.value() == folder || it.value().startsWith(inside))) {
            m_hub.removeWatch(*this, it.key());
            it = m_watches.erase(it);
        } else {
            ++it;
        }
    }
    m_unwatched.removeIf([&](const QString& f) { return f == folder || f.startsWith(inside); });
}

void FileWatcherTrigger::retry()
{
    tryWatching();
    if (m_rootWatch < 0 || m_unwatched.isEmpty())
        return;
    // Only the folders left unwatched, each on its own (their sub-folders
    // were tried each in turn), a slice at a time.
    for (const QString& folder : std::as_const(m_unwatched))
        m_walk.push(FolderWalk::Job{folder, FolderWalk::Report::Nothing, {}});
    continueWalk();
}

// Said once per new reason, as the node's trigger error; kept as a state in
// the hub until a retry can watch.
void FileWatcherTrigger::cannotWatch(const QString& text)
{
    if (m_problem != text) {
        m_problem = text;
        m_hub.setProblem(m_nodeID, text);
        qCWarning(lcFileWatcher).noquote() << text;
        fire(Payload{{QStringLiteral("_triggerError"), PayloadValue::string(text)}});
    }
    scheduleRetry();
}

// Changes in a folder without a watch would go unseen: the node and the log
// say so, as for a watched folder that does not exist.
void FileWatcherTrigger::reportUnwatched(const QStringList& folders)
{
    const qsizetype unwatched = folders.size();
    const QString text = QStringLiteral("The system's limit of file watches is reached: %1 of %2 %3 not watched "
                                        "(raise fs.inotify.max_user_watches)")
                             .arg(unwatched == 1 ? QStringLiteral("1 folder") : QStringLiteral("%1 folders").arg(unwatched),
                                  unwatched == 1 ? folders.first() : commonFolder(folders),
                                  unwatched == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    cannotWatch(text);
}

// Watching all it should: the state it showed goes.
void FileWatcherTrigger::settleProblem()
{
    if (m_rootWatch < 0 || !m_unwatched.isEmpty())
        return;
    m_scheduler.cancel(m_retryID);
    if (m_problem) {
        m_problem.reset();
        m_hub.setProblem(m_nodeID, std::nullopt);
    }
}

void FileWatcherTrigger::scheduleRetry()
{
    if (!m_started)
        return;
    std::weak_ptr<FileWatcherTrigger*> weak = m_self;
    m_scheduler.schedule(m_retryID, retryInterval, [weak] {
        if (const auto self = weak.lock())
            (*self)->retry();
    });
}

void FileWatcherTrigger::walk(FolderWalk::Job job)
{
    if (job.report == FolderWalk::Report::ChangedSince && (!m_walkSince || job.since < *m_walkSince))
        m_walkSince = job.since;
    m_walk.push(std::move(job));
    continueWalk();
}

// Whether to read the folder a walk comes to: it is watched first (when
// it is below a recursive watch), so that whatever is made in it comes
// either in its listing or as an event.
bool FileWatcherTrigger::enter(const FolderWalk::Job& job, QStringList& unwatched)
{
    const bool report = job.report != FolderWalk::Report::Nothing;
    // Its watch is in place; what it holds is reported, or noted as there.
    if (job.folder == m_watchPath)
        return true;
    if (!below())
        return false;
    const int wd = m_hub.addWatch(*this, job.folder, kWatchMask, m_addWatch);
    if (wd < 0) {
        // Gone again, nothing to read; without a watch, what it holds now
        // is still reported, and its sub-folders are watched each.
        if (errno != ENOSPC)
            return false;
        // One said already was read then (a retry tries it alone).
        if (m_unwatched.contains(job.folder))
            return report;
        m_unwatched.insert(job.folder);
        unwatched << job.folder;
        return true;
    }
    m_unwatched.remove(job.folder);
    // Watched already: listed (or walked) when its watch was added.
    if (m_watches.contains(wd) && job.report != FolderWalk::Report::ChangedSince)
        return false;
    m_watches.insert(wd, job.folder);
    return true;
}

void FileWatcherTrigger::continueWalk()
{
    if (!m_started)
        return;
    QStringList reported;
    FileWatchHub::Slice slice = m_hub.startSlice();
    while (!slice.spent()) {
        if (!m_walk.isOpen()) {
            const std::optional<FolderWalk::Job> job = m_walk.takeFolder();
            if (!job)
                break;
            if (!enter(*job, m_unwatchedThisWalk) || !m_walk.open(*job))
                continue;
        }
        const std::optional<FolderWalk::Entry> entry = m_walk.next();
        if (!entry)
            continue;
        const FolderWalk::Job& job = m_walk.openJob();
        if (below() && entry->isFolder)
            m_walk.push(FolderWalk::Job{entry->path, job.report, job.since});
        if (job.report == FolderWalk::Report::Nothing) {
            // There before: not new, were the folder to leave and come back.
            if (reports(entry->path))
                noteSeen(entry->path);
            continue;
        }
        if (job.report == FolderWalk::Report::ChangedSince) {
            if (entry->changedAt < job.since)
                continue;
            // Already on its way, or its last change taken in already.
            const auto seen = m_seen.constFind(entry->path);
            if (m_pending.contains(entry->path) || (seen != m_seen.constEnd() && *seen >= entry->changedAt))
                continue;
            ++m_rescanFound;
        }
        handle(entry->path, IN_CREATE);
        reported << entry->path;
    }
    noteReported(reported);
    if (!m_walk.isEmpty()) {
        std::weak_ptr<FileWatcherTrigger*> weak = m_self;
        m_scheduler.schedule(m_walkID, 0, [weak] {
            if (const auto self = weak.lock())
                (*self)->continueWalk();
        });
        return;
    }
    m_walkSince.reset();
    if (!m_unwatchedThisWalk.isEmpty())
        reportUnwatched(std::exchange(m_unwatchedThisWalk, {}));
    if (!m_unwatched.isEmpty())
        scheduleRetry();
    if (m_rescanning) {
        qCWarning(lcFileWatcher).noquote()
            << QStringLiteral("The file event queue overflowed; rescanned %1 and found %2 changes")
                   .arg(m_watchPath)
                   .arg(m_rescanFound);
        m_rescanning = false;
        m_lastReadAt = QDateTime::currentDateTimeUtc();
    }
    settleProblem();
}

void FileWatcherTrigger::watchEvent(int wd, quint32 mask, const QString& name)
{
    const QString folder = m_watches.value(wd);
    if (folder.isEmpty())
        return;
    m_lastReadAt = QDateTime::currentDateTimeUtc();
    if (mask & IN_IGNORED) {
        m_watches.remove(wd);
        // The watched folder went away (or its file system did).
        if (wd == m_rootWatch) {
            m_rootWatch = -1;
            tryWatching();
        }
        return;
    }
    // A removed folder's inode may be the next new folder's: it is not one
    // that could come back.
    if (wd == m_rootWatch && (mask & IN_DELETE_SELF))
        m_root.reset();
    const QString path = name.isEmpty() ? folder : folder + u'/' + name;
    if (below() && (mask & IN_ISDIR) && !name.isEmpty()) {
        // A folder made below a recursive watch is watched and listed, with
        // whatever was already put inside it, even when a listing of its
        // parent reported it already (that listing queued it too; it is
        // listed once). One moved in is watched (a folder renamed inside
        // the watched one brings nothing new to report); one moved out
        // leaves the watch.
        if (mask & IN_CREATE)
            walk(FolderWalk::Job{path, FolderWalk::Report::AsCreated, {}});
        else if (mask & IN_MOVED_TO)
            walk(FolderWalk::Job{path, FolderWalk::Report::Nothing, {}});
        else if (mask & IN_MOVED_FROM)
            leaveTree(path);
    }
    // Already reported by a walk that came after the event was read.
    if (!m_reported.isEmpty()) {
        if (m_hub.eventRead() > m_reportedUpTo)
            m_reported.clear();
        else if ((mask & (IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_TO))
                 && m_hub.eventRead() <= m_reported.value(path, 0))
            return;
    }
    if (name.isEmpty()) {
        // Events about a watched sub-folder itself come again from its parent.
        if (folder != m_watchPath)
            return;
        // The watched folder renamed: the path may name another now.
        if (mask & IN_MOVE_SELF) {
            tryWatching();
            return;
        }
    }
    handle(path, mask);
}

// How far back a rescan after an overflow looks, were one handed out now.
FileTime FileWatcherTrigger::rescanSince() const
{
    // A second of slack: status-change times and the clock read here are
    // not taken at the same instant.
    // Lost events came after the queue was last read empty (events read
    // since then may have taken long to handle on a slow machine, or wait
    // to be handed out behind a flood).
    QDateTime read = m_hub.backlogSince();
    if (!m_lastReadAt.isNull() && (read.isNull() || m_lastReadAt < read))
        read = m_lastReadAt;
    FileTime since = read.isNull() ? 0 : fileTimeOf(read) - kSecond;
    // A walk under way looks further back still; an overflow meanwhile
    // looks as far back as either.
    if (m_walkSince && *m_walkSince < since)
        since = *m_walkSince;
    return since;
}

// Events were lost for every watch of the instance: whatever changed since
// the queue was last read whole is looked for in the watched folders.
void FileWatcherTrigger::watchesOverflowed()
{
    if (m_rootWatch < 0)
        return;
    if (!m_rescanning)
        m_rescanFound = 0;
    m_rescanning = true;
    // What was there before it was watched was not lost.
    walk(FolderWalk::Job{m_watchPath, FolderWalk::Report::ChangedSince, std::max(rescanSince(), m_watchedSince)});
}

// When a change of the path was last taken in (fired or not), so that a
// later walk reports only changes made after it: the rescan after an
// overflow, a folder's return.
void FileWatcherTrigger::noteSeen(const QString& path)
{
    m_seen.insert(path, latestStampSoFar());
    if (m_seen.size() <= m_seenPruneAt)
        return;
    // Kept as long as a rescan may look back to it (the events still held
    // behind a flood may hold an overflow), or a folder's return.
    FileTime oldest = rescanSince();
    for (const Departed& departed : m_departed)
        oldest = std::min(oldest, departed.since);
    for (auto it = m_seen.begin(); it != m_seen.end();)
        it = it.value() < oldest ? m_seen.erase(it) : std::next(it);
    m_seenPruneAt = std::max<qsizetype>(4096, m_seen.size() * 2);
}

// What was just read off the disk is as new as every event the kernel has
// queued by now; those events are handed out later, a slice at a time, and
// what they say of these paths is not reported again (a later change is).
void FileWatcherTrigger::noteReported(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    m_hub.takeQueued();
    m_reportedUpTo = m_hub.readsSoFar();
    for (const QString& path : paths)
        m_reported.insert(path, m_reportedUpTo);
}

// Whether changes of the path fire at all: the one file watched, or any
// but hidden ones.
bool FileWatcherTrigger::reports(const QString& path) const
{
    const QString name = lastComponent(path);
    if (m_filterFileName)
        return name == *m_filterFileName;
    return !(m_mode == Mode::Directory && name.startsWith(u'.'));
}

void FileWatcherTrigger::handle(const QString& path, quint32 mask)
{
    if (!reports(path))
        return;
    noteSeen(path);

    QString changeType;
    if (mask & IN_CREATE)
        changeType = QStringLiteral("created");
    else if (mask & (IN_MOVED_TO | IN_MOVED_FROM | IN_MOVE_SELF))
        changeType = itemExists(path) ? QStringLiteral("created") : QStringLiteral("deleted");
    else if (mask & (IN_DELETE | IN_DELETE_SELF))
        changeType = QStringLiteral("deleted");
    else if (mask & (IN_MODIFY | IN_CLOSE_WRITE))
        changeType = QStringLiteral("modified");
    else
        changeType = QStringLiteral("changed");
    // A file's creation comes with writes to it; inside one quiet period they
    // read as its creation.
    const auto earlier = m_pending.constFind(path);
    if (earlier != m_pending.constEnd() && (changeType == u"modified" || changeType == u"changed")
        && earlier->changeType == u"created")
        changeType = QStringLiteral("created");
    if (m_eventTypeFilter != u"all" && m_eventTypeFilter != changeType)
        return;

    // A burst of changes to one path fires once, with the last change,
    // when the path has been quiet for the whole interval.
    const double due = m_scheduler.now() + debounceInterval;
    auto found = m_pending.find(path);
    if (found == m_pending.end()) {
        found = m_pending.insert(path, Pending{changeType, m_clock.now(), m_dueOrder.emplace(due, path)});
    } else {
        m_dueOrder.erase(found->due);
        found->due = m_dueOrder.emplace(due, path);
        found->changeType = changeType;
        found->changedAt = m_clock.now();
    }
    scheduleQuiet();
}

void FileWatcherTrigger::scheduleQuiet()
{
    if (m_dueOrder.empty())
        return;
    // A timeout set for an earlier deadline finds what is due then and sets
    // the next one.
    const double first = m_dueOrder.begin()->first;
    if (m_quietAt && *m_quietAt <= first)
        return;
    m_quietAt = first;
    const double wait = first - m_scheduler.now();
    std::weak_ptr<FileWatcherTrigger*> weak = m_self;
    m_scheduler.schedule(m_quietID, wait <= kDueSlack ? 0.0 : wait, [weak] {
        if (const auto self = weak.lock())
            (*self)->deliverDue();
    });
}

void FileWatcherTrigger::deliverDue()
{
    m_quietAt.reset();
    const double now = m_scheduler.now() + kDueSlack;
    FileWatchHub::Slice slice = m_hub.startSlice();
    const std::weak_ptr<FileWatcherTrigger*> alive = m_self;
    while (!m_dueOrder.empty() && m_dueOrder.begin()->first <= now) {
        // A burst comes due all at once: the rest waits for the next turn
        // of the event loop (the timeout set below), so input is not held
        // up behind it.
        if (slice.spent())
            break;
        const QString path = m_dueOrder.begin()->second;
        m_dueOrder.erase(m_dueOrder.begin());
        const Pending pending = m_pending.take(path);
        deliver(path, pending);
        if (alive.expired())
            return;
    }
    scheduleQuiet();
}

void FileWatcherTrigger::deliver(const QString& path, const Pending& pending)
{
    // The path may name nothing now: a folder on the way to it was renamed
    // while it waited (a file really removed says "deleted").
    if (pending.changeType != u"deleted" && !itemExists(path))
        return;
    const QString name = lastComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot <= 0 ? QString() : name.mid(dot + 1).toLower();
    const Payload payload{{QStringLiteral("filePath"), PayloadValue::file(path)},
                          {QStringLiteral("fileName"), PayloadValue::string(name)},
                          {QStringLiteral("directory"), PayloadValue::string(withoutLastComponent(path))},
                          {QStringLiteral("fileExtension"), PayloadValue::string(extension)},
                          {QStringLiteral("fileType"), PayloadValue::string(fileKind(name))},
                          {QStringLiteral("changeType"), PayloadValue::string(pending.changeType)},
                          {QStringLiteral("timestamp"), PayloadValue::string(payloadTimestamp(pending.changedAt))}};
    fire(payload);
}
