#include "triggers/filewatchertrigger.h"

#include "model/nodeconfig.h"
#include "platform/wallclock.h"
#include "platform/timeoutscheduling.h"
#include "triggers/triggerservices.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <sys/inotify.h>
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
      m_listID(QUuid::createUuid()), m_retryID(QUuid::createUuid()), m_quietID(QUuid::createUuid()),
      m_rescanID(QUuid::createUuid()), m_self(std::make_shared<FileWatcherTrigger*>(this))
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
    tryWatching();
}

void FileWatcherTrigger::stop()
{
    m_started = false;
    m_scheduler.cancel(m_retryID);
    m_scheduler.cancel(m_rescanID);
    m_scheduler.cancel(m_listID);
    m_rescan.reset();
    m_toList.clear();
    m_listingQueued.clear();
    m_hub.removeWatches(*this);
    m_watches.clear();
    m_rootWatch = -1;
    m_parentWatch = -1;
    m_listWhenWatched = false;
    // A stopped watcher has nothing to say about watching.
    if (m_problem) {
        m_problem.reset();
        m_hub.setProblem(m_nodeID, std::nullopt);
    }
}

void FileWatcherTrigger::tryWatching()
{
    if (!m_started || m_watchPath.isEmpty())
        return;
    if (!QFileInfo(m_watchPath).isDir()) {
        // Whatever it holds when it appears came after the watcher started.
        m_listWhenWatched = true;
        watchParent();
        // It may have come while its parent's watch was being added.
        if (!QFileInfo(m_watchPath).isDir()) {
            // A folder that is not there would never deliver anything.
            cannotWatch(QStringLiteral("The watched folder does not exist: ") + m_watchPath);
            return;
        }
    }
    if (!m_hub.open()) {
        cannotWatch(QStringLiteral("Cannot watch files: ") + QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    m_rootWatch = addOneWatch(m_watchPath);
    if (m_rootWatch < 0) {
        cannotWatch(errno == ENOSPC
                        ? QStringLiteral("The system's limit of file watches is reached: %1 is not watched "
                                         "(raise fs.inotify.max_user_watches)")
                              .arg(m_watchPath)
                        : QStringLiteral("Cannot watch %1: %2").arg(m_watchPath, QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    if (m_lastReadAt.isNull())
        m_lastReadAt = QDateTime::currentDateTimeUtc();
    unwatchParent();
    const std::optional<QString> before = m_problem;
    m_problem.reset();
    if (m_listWhenWatched) {
        // Its sub-folders are watched as they are listed.
        m_listWhenWatched = false;
        listAsCreated(m_watchPath);
        continueListing();
    } else {
        addWatch(m_watchPath, m_mode == Mode::Directory && m_recursive, true);
    }
    if (m_problem)
        return;
    m_scheduler.cancel(m_retryID);
    if (before)
        m_hub.setProblem(m_nodeID, std::nullopt);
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

void FileWatcherTrigger::scheduleRetry()
{
    if (!m_started)
        return;
    std::weak_ptr<FileWatcherTrigger*> weak = m_self;
    m_scheduler.schedule(m_retryID, retryInterval, [weak] {
        if (const auto self = weak.lock())
            (*self)->tryWatching();
    });
}

int FileWatcherTrigger::addOneWatch(const QString& folder)
{
    const int wd = m_hub.addWatch(*this, folder, kWatchMask, m_addWatch);
    if (wd >= 0)
        m_watches.insert(wd, folder);
    return wd;
}

void FileWatcherTrigger::addWatch(const QString& folder, bool andBelow, bool folderWatched)
{
    int unwatched = 0;
    if (!folderWatched && addOneWatch(folder) < 0 && errno == ENOSPC)
        ++unwatched;
    if (andBelow) {
        QDirIterator below(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                           QDirIterator::Subdirectories);
        while (below.hasNext()) {
            if (addOneWatch(below.next()) < 0 && errno == ENOSPC)
                ++unwatched;
        }
    }
    if (unwatched > 0)
        reportUnwatched(folder, unwatched);
}

// Changes in a folder without a watch would go unseen: the node and the log
// say so, as for a watched folder that does not exist.
void FileWatcherTrigger::reportUnwatched(const QString& folder, int unwatched)
{
    const QString text = QStringLiteral("The system's limit of file watches is reached: %1 of %2 %3 not watched "
                                        "(raise fs.inotify.max_user_watches)")
                             .arg(unwatched == 1 ? QStringLiteral("1 folder") : QStringLiteral("%1 folders").arg(unwatched),
                                  folder, unwatched == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    cannotWatch(text);
}

// The watched folder went away, was moved away or was replaced: whatever
// now has its name is watched at once, its contents reported as created;
// when nothing has, its parent's watch tells when something does.
void FileWatcherTrigger::lostWatchedFolder()
{
    m_hub.removeWatches(*this);
    m_watches.clear();
    m_rootWatch = -1;
    m_parentWatch = -1;
    m_scheduler.cancel(m_listID);
    m_toList.clear();
    m_listingQueued.clear();
    m_listWhenWatched = true;
    tryWatching();
}

void FileWatcherTrigger::watchParent()
{
    if (m_parentWatch >= 0)
        return;
    const QString parent = withoutLastComponent(m_watchPath);
    if (parent.isEmpty() || parent == m_watchPath || !m_hub.open())
        return;
    // The same mask as every other watch: a second watch of one folder in
    // the instance replaces the mask of the first, which another watcher
    // may hold.
    m_parentWatch = m_hub.addWatch(*this, parent, kWatchMask, m_addWatch);
}

void FileWatcherTrigger::unwatchParent()
{
    if (m_parentWatch < 0)
        return;
    // The folder's own watch tells of its going from now on; the hub keeps
    // the parent's for any other watcher holding it.
    m_hub.removeWatch(*this, m_parentWatch);
    m_parentWatch = -1;
}

void FileWatcherTrigger::watchEvent(int wd, quint32 mask, const QString& name)
{
    if (wd == m_parentWatch) {
        if (mask & IN_IGNORED)
            m_parentWatch = -1;
        else if ((mask & (IN_CREATE | IN_MOVED_TO)) && m_rootWatch < 0 && name == lastComponent(m_watchPath))
            tryWatching();
        return;
    }
    const QString folder = m_watches.value(wd);
    if (folder.isEmpty())
        return;
    m_lastReadAt = QDateTime::currentDateTimeUtc();
    if (mask & IN_IGNORED) {
        m_watches.remove(wd);
        // The watched folder went away (or its file system did).
        if (wd == m_rootWatch && m_started)
            lostWatchedFolder();
        return;
    }
    const QString path = name.isEmpty() ? folder : folder + u'/' + name;
    // A folder made below a recursive watch is watched and listed, with
    // whatever was already put inside it, even when a listing of its parent
    // reported it already (that listing queued it too; it is listed once).
    const bool below = m_mode == Mode::Directory && m_recursive;
    if (below && (mask & IN_ISDIR) && (mask & IN_CREATE)) {
        listLater(path);
        continueListing();
    }
    // Already reported by a rescan that came after the event was read.
    if (!m_reported.isEmpty()) {
        if (m_hub.eventRead() > m_reportedUpTo)
            m_reported.clear();
        else if ((mask & (IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_TO))
                 && m_hub.eventRead() <= m_reported.value(path, 0))
            return;
    }
    // A folder moved in below a recursive watch is watched too (a folder
    // renamed inside the watched one brings nothing new to report).
    if (below && (mask & IN_ISDIR) && (mask & IN_MOVED_TO))
        addWatch(path, true);
    // Events about a watched sub-folder itself come again from its parent.
    if (name.isEmpty() && folder != m_watchPath)
        return;
    handle(path, mask);
    // A moved folder keeps its watch under its new name: the watched path
    // no longer has one.
    if (wd == m_rootWatch && (mask & IN_MOVE_SELF) && m_started)
        lostWatchedFolder();
}

// How far back a rescan after an overflow looks, were one handed out now.
QDateTime FileWatcherTrigger::rescanSince() const
{
    // A second of slack: status-change times and the clock read here are
    // not taken at the same instant.
    // Lost events came after the queue was last read empty (events read
    // since then may have taken long to handle on a slow machine, or wait
    // to be handed out behind a flood).
    QDateTime since = m_hub.backlogSince();
    if (!m_lastReadAt.isNull() && (since.isNull() || m_lastReadAt < since))
        since = m_lastReadAt;
    if (!since.isNull())
        since = since.addSecs(-1);
    // A rescan under way looks further back still; an overflow meanwhile
    // starts it again, looking as far back as either.
    if (m_rescan && (m_rescan->since.isNull() || m_rescan->since < since))
        since = m_rescan->since;
    return since;
}

// Events were lost for every watch of the instance: whatever changed since
// the queue was last read whole is looked for in the watched folders.
void FileWatcherTrigger::watchesOverflowed()
{
    const QDateTime since = rescanSince();
    const bool below = m_mode == Mode::Directory && m_recursive;
    m_rescan = std::make_unique<Rescan>(Rescan{
        std::make_unique<QDirIterator>(m_watchPath, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                       below ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags),
        since, m_rescan ? m_rescan->found : 0});
    continueRescan();
}

void FileWatcherTrigger::continueRescan()
{
    if (!m_rescan)
        return;
    const bool below = m_mode == Mode::Directory && m_recursive;
    const QDateTime since = m_rescan->since;
    QDirIterator& inside = *m_rescan->inside;
    const int before = int(m_pending.size());
    QStringList reported;
    FileWatchHub::Slice slice = m_hub.startSlice();
    while (inside.hasNext()) {
        if (slice.spent())
            break;
        const QString path = inside.next();
        const QFileInfo info = inside.fileInfo();
        if (below && info.isDir() && !info.isSymLink()) {
            bool watched = false;
            for (const QString& folder : std::as_const(m_watches))
                watched = watched || folder == path;
            if (!watched)
                addWatch(path, false);
        }
        if (!since.isNull() && info.metadataChangeTime() < since)
            continue;
        // Already on its way, or delivered after the queue was last whole.
        const auto delivered = m_delivered.constFind(path);
        if (m_pending.contains(path) || (delivered != m_delivered.constEnd() && *delivered >= since))
            continue;
        handle(path, IN_CREATE);
        reported << path;
    }
    m_rescan->found += int(m_pending.size()) - before;
    noteReported(reported);
    if (inside.hasNext()) {
        std::weak_ptr<FileWatcherTrigger*> weak = m_self;
        m_scheduler.schedule(m_rescanID, 0, [weak] {
            if (const auto self = weak.lock())
                (*self)->continueRescan();
        });
        return;
    }
    qCWarning(lcFileWatcher).noquote()
        << QStringLiteral("The file event queue overflowed; rescanned %1 and found %2 changes")
               .arg(m_watchPath)
               .arg(m_rescan->found);
    m_rescan.reset();
    m_lastReadAt = QDateTime::currentDateTimeUtc();
}

void FileWatcherTrigger::listLater(const QString& folder)
{
    if (m_listingQueued.contains(folder))
        return;
    m_listingQueued.insert(folder);
    m_toList.push_back(folder);
}

// What was written into a folder just made, before its watch was in place,
// produced no event of its own (`cp -r`, an unpacked archive): each new
// folder is watched first and listed after, so whatever is made in it
// comes either in the listing or as an event, and its sub-folders in turn.
// A folder that is already watched was listed when its watch was added.
void FileWatcherTrigger::continueListing()
{
    if (!m_started)
        return;
    int unwatched = 0;
    QString firstUnwatched;
    FileWatchHub::Slice slice = m_hub.startSlice();
    while (!m_toList.empty() && !slice.spent()) {
        const QString folder = m_toList.front();
        m_toList.pop_front();
        m_listingQueued.remove(folder);
        const int wd = m_hub.addWatch(*this, folder, kWatchMask, m_addWatch);
        if (wd < 0) {
            // Gone again, nothing to list; without a watch, what it holds
            // now is still reported.
            if (errno != ENOSPC)
                continue;
            if (unwatched++ == 0)
                firstUnwatched = folder;
        } else {
            if (m_watches.contains(wd))
                continue;
            m_watches.insert(wd, folder);
        }
        listAsCreated(folder);
    }
    if (!m_toList.empty()) {
        std::weak_ptr<FileWatcherTrigger*> weak = m_self;
        m_scheduler.schedule(m_listID, 0, [weak] {
            if (const auto self = weak.lock())
                (*self)->continueListing();
        });
    }
    if (unwatched > 0)
        reportUnwatched(unwatched == 1 ? firstUnwatched : withoutLastComponent(firstUnwatched), unwatched);
}

// One folder's entries, each reported as created; its sub-folders wait to
// be watched and listed in turn.
void FileWatcherTrigger::listAsCreated(const QString& folder)
{
    const bool below = m_mode == Mode::Directory && m_recursive;
    QDirIterator inside(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    QStringList reported;
    while (inside.hasNext()) {
        const QString path = inside.next();
        if (below) {
            const QFileInfo info = inside.fileInfo();
            if (info.isDir() && !info.isSymLink())
                listLater(path);
        }
        handle(path, IN_CREATE);
        reported << path;
    }
    noteReported(reported);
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

void FileWatcherTrigger::handle(const QString& path, quint32 mask)
{
    const QString name = lastComponent(path);
    if (m_filterFileName && name != *m_filterFileName)
        return;
    if (m_mode == Mode::Directory && name.startsWith(u'.'))
        return;

    QString changeType;
    if (mask & IN_CREATE)
        changeType = QStringLiteral("created");
    else if (mask & (IN_MOVED_TO | IN_MOVED_FROM | IN_MOVE_SELF))
        changeType = QFileInfo::exists(path) ? QStringLiteral("created") : QStringLiteral("deleted");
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
    // Remembered for a rescan after an overflow, so it is not reported twice.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    m_delivered.insert(path, now);
    if (m_delivered.size() > m_deliveredPruneAt) {
        // Kept as long as a rescan may look back to it: the events still
        // held behind a flood may hold an overflow.
        const QDateTime oldest = rescanSince();
        for (auto it = m_delivered.begin(); it != m_delivered.end();)
            it = it.value() < oldest ? m_delivered.erase(it) : std::next(it);
        m_deliveredPruneAt = std::max<qsizetype>(4096, m_delivered.size() * 2);
    }
    fire(payload);
}
