#include "../support/manualclock.h"
#include "../support/manualtimeoutscheduler.h"

#include "triggers/filewatchertrigger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

void appendFile(const QString& path, const QByteArray& text = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(text);
}

// An empty file made as a program that only creates it makes it: two events
// (created, closed after writing), the fewest a new file brings.
void createEmptyFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
}

// A folder's new files, not those of its sub-folders.
AnyCodable::Map newFilesIn(const QString& folder)
{
    return {{QStringLiteral("watchPath"), AnyCodable(folder)}, {QStringLiteral("recursive"), AnyCodable(false)},
            {QStringLiteral("eventTypes"), AnyCodable(QStringLiteral("created"))}};
}

// A watcher over a scratch folder, with its quiet periods on a manual scheduler.
class Watch {
public:
    Watch(FileWatcherTrigger::Mode mode, const AnyCodable::Map& config)
        : trigger(WorkflowNode(nodeID, QStringLiteral("trigger.directory_changed"), QPointF(), config),
                  mode, clock, scheduler, hub)
    {
        trigger.onFired = [this](const Payload& payload) { fires << payload; };
        trigger.start();
    }

    // Takes in what inotify reported, then lets every quiet period pass.
    void settle()
    {
        trigger.processPendingEvents();
        scheduler.advance(FileWatcherTrigger::debounceInterval);
    }

    QHash<QString, int> timesByName() const
    {
        QHash<QString, int> times;
        for (const Payload& p : fires)
            ++times[p.data.value(QStringLiteral("fileName")).stringValue().value_or(QString())];
        return times;
    }

    QHash<QString, int> timesByPath() const
    {
        QHash<QString, int> times;
        for (const Payload& p : fires) {
            if (const auto path = p.data.value(QStringLiteral("filePath")).stringValue())
                ++times[*path];
        }
        return times;
    }

    QStringList seen() const
    {
        QStringList lines;
        for (const Payload& p : fires)
            lines << p.data.value(QStringLiteral("fileName")).stringValue().value_or(QString()) + u' '
                         + p.data.value(QStringLiteral("changeType")).stringValue().value_or(QString());
        return lines;
    }

    const QUuid nodeID = QUuid::createUuid();
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    FileWatchHub hub;
    FileWatcherTrigger trigger;
    QList<Payload> fires;
};

}  // namespace

TEST(FileKind, ByExtension)
{
    EXPECT_EQ(fileKind(QStringLiteral("Report.PDF")), QStringLiteral("Documents"));
    EXPECT_EQ(fileKind(QStringLiteral("archive.tar.gz")), QStringLiteral("Archives"));
    EXPECT_EQ(fileKind(QStringLiteral("photo.JPG")), QStringLiteral("Images"));
    EXPECT_EQ(fileKind(QStringLiteral("Photos")), QStringLiteral("Other"));
    EXPECT_EQ(fileKind(QStringLiteral(".bashrc")), QStringLiteral("Other"));
}

TEST(FileWatcherTrigger, FolderEventsEndToEnd)
{
    QTemporaryDir folder;
    const QString root = folder.path();
    Watch watch(FileWatcherTrigger::Mode::Directory, {{QStringLiteral("watchPath"), AnyCodable(root)}});
    ASSERT_TRUE(watch.trigger.isWatching());

    appendFile(root + QStringLiteral("/a.txt"));
    appendFile(root + QStringLiteral("/a.txt"));
    appendFile(root + QStringLiteral("/a.txt"));
    appendFile(root + QStringLiteral("/.hidden"));
    watch.settle();
    EXPECT_EQ(watch.seen(), QStringList{QStringLiteral("a.txt created")}) << "a burst fires once; hidden names are skipped";
    const Payload& payload = watch.fires.first();
    EXPECT_EQ(payload.data.value(QStringLiteral("filePath")), PayloadValue::file(root + QStringLiteral("/a.txt")));
    EXPECT_EQ(payload.data.value(QStringLiteral("fileExtension")).stringValue(), QStringLiteral("txt"));
    EXPECT_EQ(payload.data.value(QStringLiteral("directory")).stringValue(), root);

    appendFile(root + QStringLiteral("/a.txt"));
    watch.settle();
    ASSERT_TRUE(QFile::rename(root + QStringLiteral("/a.txt"), root + QStringLiteral("/b.txt")));
    watch.settle();
    ASSERT_TRUE(QFile::remove(root + QStringLiteral("/b.txt")));
    watch.settle();
    EXPECT_EQ(watch.seen().mid(1), (QStringList{QStringLiteral("a.txt modified"), QStringLiteral("a.txt deleted"),
                                                QStringLiteral("b.txt created"), QStringLiteral("b.txt deleted")}));

    // A folder made after arming is watched too.
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("new/deeper")));
    watch.settle();
    watch.fires.clear();
    appendFile(root + QStringLiteral("/new/deeper/c.md"));
    watch.settle();
    EXPECT_EQ(watch.seen(), QStringList{QStringLiteral("c.md created")});

    // A tree written in one go (as a copy or an unpacked archive makes it)
    // reports its files too, although they came before their folder's watch.
    watch.fires.clear();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("copy/inner")));
    appendFile(root + QStringLiteral("/copy/top.txt"));
    appendFile(root + QStringLiteral("/copy/inner/d.txt"));
    watch.settle();
    QStringList copied = watch.seen();
    copied.sort();
    EXPECT_EQ(copied, (QStringList{QStringLiteral("copy created"), QStringLiteral("d.txt created"),
                                   QStringLiteral("inner created"), QStringLiteral("top.txt created")}));

    const qsizetype firedBeforeStop = watch.fires.size();
    watch.trigger.stop();
    appendFile(root + QStringLiteral("/after.txt"));
    watch.settle();
    EXPECT_EQ(watch.fires.size(), firedBeforeStop);
}

// The system's watch limit reached part-way: the folders left unwatched are
// reported on the node (as a trigger error), and the watched ones still fire.
TEST(FileWatcherTrigger, FoldersLeftUnwatchedAtTheWatchLimitAreReported)
{
    QTemporaryDir folder;
    const QString root = folder.path();
    for (const char* sub : {"a", "b", "c/d"})
        ASSERT_TRUE(QDir(root).mkpath(QString::fromLatin1(sub)));
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    FileWatchHub hub;
    FileWatcherTrigger trigger(WorkflowNode(QUuid::createUuid(), QStringLiteral("trigger.directory_changed"), QPointF(),
                                            {{QStringLiteral("watchPath"), AnyCodable(root)}}),
                               FileWatcherTrigger::Mode::Directory, clock, scheduler, hub);
    int budget = 2; // the root and one sub-folder get real watches
    trigger.setAddWatch([&](int fd, const QByteArray& path, quint32 mask) {
        if (budget == 0) {
            errno = ENOSPC;
            return -1;
        }
        --budget;
        return ::inotify_add_watch(fd, path.constData(), mask);
    });
    QList<Payload> fires;
    trigger.onFired = [&](const Payload& payload) { fires << payload; };
    trigger.start();
    ASSERT_TRUE(trigger.isWatching());
    ASSERT_EQ(fires.size(), 1);
    EXPECT_EQ(fires.first().data.value(QStringLiteral("_triggerError")).stringValue(),
              QStringLiteral("The system's limit of file watches is reached: 3 folders of ") + root
                  + QStringLiteral(" are not watched (raise fs.inotify.max_user_watches)"));

    fires.clear();
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("e")));
    trigger.processPendingEvents();
    scheduler.advance(FileWatcherTrigger::debounceInterval);
    QStringList errors;
    for (const Payload& p : fires) {
        if (const auto text = p.data.value(QStringLiteral("_triggerError")).stringValue())
            errors << *text;
    }
    EXPECT_EQ(errors, QStringList{QStringLiteral("The system's limit of file watches is reached: 1 folder of ") + root
                                  + QStringLiteral("/e is not watched (raise fs.inotify.max_user_watches)")});
}

TEST(FileWatcherTrigger, FileModeFiltersAndMissingFolders)
{
    QTemporaryDir folder;
    const QString root = folder.path();
    Watch file(FileWatcherTrigger::Mode::File, {{QStringLiteral("watchPath"), AnyCodable(root + QStringLiteral("/.env"))},
                                                {QStringLiteral("eventTypes"), AnyCodable(QStringLiteral("created"))}});
    ASSERT_TRUE(file.trigger.isWatching()) << "a file that does not exist yet in an existing folder starts";
    appendFile(root + QStringLiteral("/other.txt"));
    appendFile(root + QStringLiteral("/.env"));
    file.settle();
    EXPECT_EQ(file.seen(), QStringList{QStringLiteral(".env created")});
    appendFile(root + QStringLiteral("/.env"));
    file.settle();
    EXPECT_EQ(file.fires.size(), 1) << "only creations pass the filter";

    Watch flat(FileWatcherTrigger::Mode::Directory, {{QStringLiteral("watchPath"), AnyCodable(root)},
                                                     {QStringLiteral("recursive"), AnyCodable(false)}});
    ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("sub")));
    flat.settle();
    flat.fires.clear();
    appendFile(root + QStringLiteral("/sub/x.txt"));
    appendFile(root + QStringLiteral("/y.txt"));
    flat.settle();
    EXPECT_EQ(flat.seen(), QStringList{QStringLiteral("y.txt created")});

    Watch missing(FileWatcherTrigger::Mode::Directory, {{QStringLiteral("watchPath"), AnyCodable(root + QStringLiteral("/nope"))}});
    EXPECT_FALSE(missing.trigger.isWatching());
    ASSERT_EQ(missing.fires.size(), 1);
    EXPECT_EQ(missing.fires.first().data.value(QStringLiteral("_triggerError")).stringValue(),
              QStringLiteral("The watched folder does not exist: ") + root + QStringLiteral("/nope"));

    // Not recursive: the test needs the expansion, not a watch on every folder of the home.
    Watch tilde(FileWatcherTrigger::Mode::Directory, {{QStringLiteral("watchPath"), AnyCodable(QStringLiteral("~"))},
                                                      {QStringLiteral("recursive"), AnyCodable(false)}});
    EXPECT_EQ(tilde.trigger.watchPath(), QDir::homePath());
}

namespace {

WorkflowNode folderNode(const QString& folder)
{
    return WorkflowNode(QUuid::createUuid(), QStringLiteral("trigger.directory_changed"), QPointF(),
                        {{QStringLiteral("watchPath"), AnyCodable(folder)}, {QStringLiteral("recursive"), AnyCodable(false)}});
}

}  // namespace

// Far more watchers than the system gives one user inotify instances (128):
// they share the hub's one, and every one of them fires.
TEST(FileWatcherTrigger, ManyWatchersShareOneInstanceAndAllFire)
{
    constexpr int count = 300;
    QTemporaryDir root;
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    FileWatchHub hub;
    std::vector<std::unique_ptr<FileWatcherTrigger>> triggers;
    QSet<QString> fired;
    QStringList errors;
    for (int i = 0; i < count; ++i) {
        const QString folder = root.path() + QStringLiteral("/w%1").arg(i);
        ASSERT_TRUE(QDir().mkpath(folder));
        triggers.push_back(std::make_unique<FileWatcherTrigger>(folderNode(folder), FileWatcherTrigger::Mode::Directory,
                                                                clock, scheduler, hub));
        triggers.back()->onFired = [&](const Payload& payload) {
            if (const auto error = payload.data.value(QStringLiteral("_triggerError")).stringValue())
                errors << *error;
            else
                fired << payload.data.value(QStringLiteral("filePath")).stringValue().value_or(QString());
        };
        triggers.back()->start();
    }
    // Two watchers of one folder share its watch; one letting go keeps the other's.
    FileWatcherTrigger twin(folderNode(root.path() + QStringLiteral("/w0")), FileWatcherTrigger::Mode::Directory, clock,
                            scheduler, hub);
    twin.start();
    twin.stop();

    for (int i = 0; i < count; ++i)
        appendFile(root.path() + QStringLiteral("/w%1/new.txt").arg(i));
    hub.processPendingEvents();
    scheduler.advance(FileWatcherTrigger::debounceInterval);
    EXPECT_EQ(errors, QStringList{});
    EXPECT_EQ(fired.size(), count);
    EXPECT_TRUE(hub.problems().isEmpty());
}

// A watcher that cannot watch says so as a state, under its node, until it
// can: a folder that is not there yet, one that goes away and comes back.
TEST(FileWatcherTrigger, CannotWatchIsAStateUntilItCanWatchAgain)
{
    QTemporaryDir root;
    const QString folder = root.path() + QStringLiteral("/later");
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    FileWatchHub hub;
    const WorkflowNode node = folderNode(folder);
    FileWatcherTrigger trigger(node, FileWatcherTrigger::Mode::Directory, clock, scheduler, hub);
    QList<Payload> fires;
    trigger.onFired = [&](const Payload& payload) { fires << payload; };
    int announced = 0;
    QObject::connect(&hub, &FileWatchHub::problemsChanged, [&] { ++announced; });
    const QString missing = QStringLiteral("The watched folder does not exist: ") + folder;

    trigger.start();
    EXPECT_FALSE(trigger.isWatching());
    EXPECT_EQ(hub.problem(node.id()), missing);
    scheduler.advance(FileWatcherTrigger::retryInterval);
    ASSERT_EQ(fires.size(), 1) << "the trigger error is said once, not at every retry";
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 1);

    ASSERT_TRUE(QDir().mkpath(folder));
    scheduler.advance(FileWatcherTrigger::retryInterval);
    EXPECT_TRUE(trigger.isWatching());
    EXPECT_EQ(hub.problem(node.id()), std::nullopt);
    appendFile(folder + QStringLiteral("/a.txt"));
    hub.processPendingEvents();
    scheduler.advance(FileWatcherTrigger::debounceInterval);
    EXPECT_EQ(fires.last().data.value(QStringLiteral("fileName")).stringValue(), QStringLiteral("a.txt"));

    // The folder goes away: the state comes back; it returns: watched again.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    hub.processPendingEvents();
    EXPECT_FALSE(trigger.isWatching());
    EXPECT_EQ(hub.problem(node.id()), missing);
    ASSERT_TRUE(QDir().mkpath(folder));
    scheduler.advance(FileWatcherTrigger::retryInterval);
    EXPECT_EQ(hub.problem(node.id()), std::nullopt);
    fires.clear();
    appendFile(folder + QStringLiteral("/b.txt"));
    hub.processPendingEvents();
    scheduler.advance(FileWatcherTrigger::debounceInterval);
    ASSERT_FALSE(fires.isEmpty());
    EXPECT_EQ(fires.last().data.value(QStringLiteral("fileName")).stringValue(), QStringLiteral("b.txt"));

    // A stopped watcher has no state to show.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    hub.processPendingEvents();
    EXPECT_TRUE(hub.problem(node.id()).has_value());
    trigger.stop();
    EXPECT_EQ(hub.problem(node.id()), std::nullopt);
}

// More events than the kernel queues (16,384 by default) before the queue is
// read: the overflow is not skipped; the folder is rescanned and every new
// file fires, once.
TEST(FileWatcherTrigger, QueueOverflowRescansForWhatWasMissed)
{
    QTemporaryDir root;
    Watch watch(FileWatcherTrigger::Mode::Directory, newFilesIn(root.path()));
    ASSERT_TRUE(watch.trigger.isWatching());
    constexpr int count = 9000; // two events each (created, closed after writing)
    for (int i = 0; i < count; ++i)
        createEmptyFile(root.path() + QStringLiteral("/f%1").arg(i));
    watch.settle();
    QSet<QString> names;
    for (const Payload& p : watch.fires)
        names << p.data.value(QStringLiteral("fileName")).stringValue().value_or(QString());
    EXPECT_EQ(names.size(), count);
    EXPECT_EQ(watch.fires.size(), count) << "none twice";
}

namespace {

// Counts what the hub hands out of one folder's watch.
class CreationsSeen final : public FileWatchHub::Client {
public:
    void watchEvent(int, quint32 mask, const QString& name) override
    {
        if (mask & IN_CREATE)
            ++byName[name];
        ++handed;
    }
    void watchesOverflowed() override { ++overflows; }

    QHash<QString, int> byName;
    int handed = 0;
    int overflows = 0;
};

}  // namespace

// A flood of events is handed out a slice at a time, the event loop turning
// between slices: with a slice of no time at all, one event per slice, and
// every event once.
TEST(FileWatchHub, AFloodIsHandedOutBetweenTurnsOfTheEventLoop)
{
    constexpr int count = 300;
    QTemporaryDir root;
    FileWatchHub hub;
    hub.setSlice(std::chrono::nanoseconds(0));
    CreationsSeen client;
    ASSERT_GE(hub.addWatch(client, root.path(), IN_CREATE | IN_CLOSE_WRITE), 0);
    for (int i = 0; i < count; ++i)
        appendFile(root.path() + QStringLiteral("/f%1").arg(i));

    int turns = 0;
    int mostInOneTurn = 0;
    while (client.byName.size() < count && turns < 100 * count) {
        const int before = client.handed;
        QCoreApplication::processEvents();
        mostInOneTurn = std::max(mostInOneTurn, client.handed - before);
        ++turns;
    }
    EXPECT_EQ(client.byName.size(), count);
    EXPECT_LE(mostInOneTurn, 2) << "one slice from the notifier or the continuation, one event each";
    for (auto it = client.byName.cbegin(); it != client.byName.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    EXPECT_EQ(client.overflows, 0);

    // Nothing is left behind once the flood is out: a new change comes on
    // the notifier again.
    while (client.handed < 2 * count && turns < 100 * count) {
        QCoreApplication::processEvents();
        ++turns;
    }
    appendFile(root.path() + QStringLiteral("/late"));
    for (int turn = 0; turn < 10 && !client.byName.contains(QStringLiteral("late")); ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(client.byName.value(QStringLiteral("late")), 1);
}

// Many paths waiting out their quiet periods wait behind one timeout, and
// each still fires once it has been quiet for the whole interval.
TEST(FileWatcherTrigger, ManyPendingPathsWaitBehindOneTimeout)
{
    constexpr int count = 200;
    QTemporaryDir root;
    Watch watch(FileWatcherTrigger::Mode::Directory, {{QStringLiteral("watchPath"), AnyCodable(root.path())}});
    ASSERT_TRUE(watch.trigger.isWatching());
    for (int i = 0; i < count; ++i)
        appendFile(root.path() + QStringLiteral("/f%1.txt").arg(i));
    watch.trigger.processPendingEvents();
    EXPECT_EQ(watch.scheduler.pendingCount(), 1);

    // Halfway through, one file changes again: its quiet period starts over.
    watch.scheduler.advance(0.5);
    appendFile(root.path() + QStringLiteral("/f0.txt"));
    watch.trigger.processPendingEvents();
    watch.scheduler.advance(FileWatcherTrigger::debounceInterval - 0.5 - 0.01);
    EXPECT_TRUE(watch.fires.isEmpty());
    watch.scheduler.advance(0.02);
    EXPECT_EQ(watch.fires.size(), count - 1);
    EXPECT_FALSE(watch.seen().contains(QStringLiteral("f0.txt created")));
    watch.scheduler.advance(0.5 - 0.02);
    EXPECT_EQ(watch.fires.size(), count - 1) << "f0 has not been quiet long enough";
    watch.scheduler.advance(0.02);
    ASSERT_EQ(watch.fires.size(), count);
    EXPECT_EQ(watch.seen().last(), QStringLiteral("f0.txt created")) << "its writes after creation read as creation";
    EXPECT_EQ(watch.scheduler.pendingCount(), 0);
}

// An overflow while a flood is being handed out slice by slice: the rescan
// reports what the events still held would report, and nothing fires twice,
// however long those events wait behind the quiet periods.
TEST(FileWatcherTrigger, OverflowDuringASlicedFloodFiresEachFileOnce)
{
    QTemporaryDir root;
    Watch watch(FileWatcherTrigger::Mode::Directory, newFilesIn(root.path()));
    ASSERT_TRUE(watch.trigger.isWatching());
    watch.hub.setSlice(std::chrono::nanoseconds(0));
    constexpr int early = 9000; // two events each: past what the kernel queues
    constexpr int late = 100;
    for (int i = 0; i < early; ++i)
        createEmptyFile(root.path() + QStringLiteral("/e%1").arg(i));
    // Read, not yet handed out; the late files' events queue behind the overflow.
    watch.hub.takeQueued();
    for (int i = 0; i < late; ++i)
        createEmptyFile(root.path() + QStringLiteral("/l%1").arg(i));

    // Every quiet period runs out between two slices.
    for (int turn = 0; turn < 40'000; ++turn) {
        QCoreApplication::processEvents();
        watch.scheduler.advance(FileWatcherTrigger::debounceInterval);
        if (watch.fires.size() >= early + late)
            break;
    }
    // And what is still held after that.
    watch.settle();
    const QHash<QString, int> fired = watch.timesByName();
    EXPECT_EQ(fired.size(), early + late);
    int twice = 0;
    for (int times : std::as_const(fired))
        twice += times > 1;
    EXPECT_EQ(twice, 0);
}

// The rescan after an overflow goes through the folder a slice at a time:
// with a slice of no time, one entry, and the rest on later turns; every new
// file still fires once.
TEST(FileWatcherTrigger, AnOverflowRescansTheFolderASliceAtATime)
{
    QTemporaryDir root;
    Watch watch(FileWatcherTrigger::Mode::Directory, newFilesIn(root.path()));
    ASSERT_TRUE(watch.trigger.isWatching());
    watch.hub.setSlice(std::chrono::nanoseconds(0));
    constexpr int count = 9000; // past what the kernel queues
    for (int i = 0; i < count; ++i)
        createEmptyFile(root.path() + QStringLiteral("/f%1").arg(i));
    watch.hub.processPendingEvents();
    EXPECT_EQ(watch.scheduler.pendingCount(), 2) << "the quiet periods' timeout, and the rescan's next slice";
    watch.scheduler.advance(FileWatcherTrigger::debounceInterval);
    EXPECT_EQ(watch.timesByName().size(), count);
    EXPECT_EQ(watch.fires.size(), count) << "none twice";
    EXPECT_EQ(watch.scheduler.pendingCount(), 0);
}

namespace {

// Each path (relative to `root`) with how often it fired, where that is not once.
std::string notOnce(const QHash<QString, int>& times, const QString& root, const QStringList& expected)
{
    QStringList wrong;
    for (const QString& relative : expected) {
        const int fired = times.value(root + u'/' + relative);
        if (fired != 1)
            wrong << QStringLiteral("%1 x%2").arg(relative).arg(fired);
    }
    return wrong.join(QStringLiteral(", ")).toStdString();
}

}  // namespace

// A tree copied in by another program (10 folders of 10 folders of 10
// files) fills its folders while their watches are being added and their
// contents listed: every file fires once, and every new folder, however
// deep, is watched (a file dropped in each afterwards fires too).
TEST(FileWatcherTrigger, ATreeCopiedInFiresEveryFileOnceAndEveryFolderIsWatched)
{
    QTemporaryDir source;
    QStringList files;
    QStringList leaves;
    for (int a = 0; a < 10; ++a) {
        for (int b = 0; b < 10; ++b) {
            const QString leaf = QStringLiteral("tree/a%1/b%2").arg(a).arg(b);
            ASSERT_TRUE(QDir(source.path()).mkpath(leaf));
            leaves << leaf;
            for (int f = 0; f < 10; ++f) {
                files << leaf + QStringLiteral("/f%1.txt").arg(f);
                appendFile(source.path() + u'/' + files.last());
            }
        }
    }
    QTemporaryDir root;
    Watch watch(FileWatcherTrigger::Mode::Directory, {{QStringLiteral("watchPath"), AnyCodable(root.path())},
                                                      {QStringLiteral("eventTypes"), AnyCodable(QStringLiteral("created"))}});
    ASSERT_TRUE(watch.trigger.isWatching());

    // Events are taken in as the application takes them, while the copy runs.
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("-r"), source.path() + QStringLiteral("/tree"), root.path()});
    ASSERT_TRUE(copy.waitForStarted());
    while (copy.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents();
        watch.scheduler.advance(0);
    }
    ASSERT_EQ(copy.exitCode(), 0);
    for (int i = 0; i < 3; ++i)
        watch.settle();
    EXPECT_EQ(notOnce(watch.timesByPath(), root.path(), files), "");

    watch.fires.clear();
    QStringList later;
    for (const QString& leaf : std::as_const(leaves)) {
        later << leaf + QStringLiteral("/later.txt");
        appendFile(root.path() + u'/' + later.last());
    }
    watch.settle();
    EXPECT_EQ(notOnce(watch.timesByPath(), root.path(), later), "");
}

// The watched folder replaced by another of its name: its return is seen at
// once (not at the next retry), and what it holds and what comes right
// after fire, each once, whether or not the watcher saw it go first. A
// watcher of the parent folder, sharing its watch, keeps firing.
TEST(FileWatcherTrigger, AReplacedWatchedFolderIsWatchedAgainAtOnceAndListed)
{
    struct Case {
        const char* name;
        std::function<bool(const QString& folder)> goAway;   // may leave the folder in place
        std::function<bool(const QString& folder)> comeBack;
        QStringList inside;                                   // what it holds when it comes back
    };
    const auto moveAway = [](const QString& folder) { return QDir().rename(folder, folder + QStringLiteral(".old")); };
    const auto remove = [](const QString& folder) { return QDir(folder).removeRecursively(); };
    const auto make = [](const QString& folder) { return QDir().mkdir(folder); };
    // A folder made beside it, filled, and moved to its name.
    const auto moveIn = [](const QString& folder) {
        const QString made = folder + QStringLiteral(".new");
        if (!QDir().mkpath(made + QStringLiteral("/sub")))
            return false;
        appendFile(made + QStringLiteral("/already.txt"));
        appendFile(made + QStringLiteral("/sub/deeper.txt"));
        return ::rename(QFile::encodeName(made).constData(), QFile::encodeName(folder).constData()) == 0;
    };
    const QStringList movedIn{QStringLiteral("already.txt"), QStringLiteral("sub/deeper.txt")};
    const Case cases[] = {
        {"moved away, made again", moveAway, make, {}},
        {"removed, made again", remove, make, {}},
        {"moved away, another moved in", moveAway, moveIn, movedIn},
        {"removed, another moved in", remove, moveIn, movedIn},
        // rename(2) over an empty folder replaces it in one step.
        {"another moved over it", [](const QString& folder) { return QDir(folder).exists(); }, moveIn, movedIn},
    };
    for (const Case& c : cases) {
        for (const bool seenGoing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (seenGoing ? ", seen going" : ", not seen going"));
            QTemporaryDir parent;
            const QString folder = parent.path() + QStringLiteral("/W");
            ASSERT_TRUE(QDir().mkdir(folder));
            Watch watch(FileWatcherTrigger::Mode::Directory, {{QStringLiteral("watchPath"), AnyCodable(folder)}});
            ASSERT_TRUE(watch.trigger.isWatching());
            FileWatcherTrigger neighbour(folderNode(parent.path()), FileWatcherTrigger::Mode::Directory, watch.clock,
                                         watch.scheduler, watch.hub);
            QStringList neighbourSaw;
            neighbour.onFired = [&](const Payload& p) {
                neighbourSaw << p.data.value(QStringLiteral("fileName")).stringValue().value_or(QString());
            };
            neighbour.start();

            ASSERT_TRUE(c.goAway(folder));
            if (seenGoing) {
                watch.trigger.processPendingEvents();
                if (!QDir(folder).exists())
                    EXPECT_EQ(watch.hub.problem(watch.nodeID),
                              QStringLiteral("The watched folder does not exist: ") + folder);
            }
            ASSERT_TRUE(c.comeBack(folder));
            QStringList expected = c.inside;
            for (int i = 0; i < 10; ++i) {
                expected << QStringLiteral("f%1.txt").arg(i);
                appendFile(folder + u'/' + expected.last());
            }
            // Quiet periods pass; the retry's interval does not.
            watch.settle();
            watch.settle();
            EXPECT_TRUE(watch.trigger.isWatching());
            EXPECT_EQ(watch.hub.problem(watch.nodeID), std::nullopt);
            EXPECT_EQ(notOnce(watch.timesByPath(), folder, expected), "");

            watch.fires.clear();
            appendFile(folder + QStringLiteral("/after.txt"));
            appendFile(parent.path() + QStringLiteral("/beside.txt"));
            watch.settle();
            EXPECT_EQ(notOnce(watch.timesByPath(), folder, {QStringLiteral("after.txt")}), "");
            EXPECT_TRUE(neighbourSaw.contains(QStringLiteral("beside.txt")));
        }
    }
}
