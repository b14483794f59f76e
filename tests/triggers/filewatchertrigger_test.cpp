#include "../support/manualclock.h"
#include "../support/manualtimeoutscheduler.h"

#include "platform/filenames.h"
#include "triggers/filewatchertrigger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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
// A walk cut into slices (a busy machine) says them together, once.
TEST(FileWatcherTrigger, FoldersLeftUnwatchedAtTheWatchLimitAreReported)
{
    for (const std::chrono::nanoseconds slice : {FileWatchHub::defaultSlice, std::chrono::nanoseconds(0)}) {
        SCOPED_TRACE(slice.count());
        QTemporaryDir folder;
        const QString root = folder.path();
        for (const char* sub : {"a", "b", "c/d"})
            ASSERT_TRUE(QDir(root).mkpath(QString::fromLatin1(sub)));
        ManualClock clock;
        ManualTimeoutScheduler scheduler;
        FileWatchHub hub;
        hub.setSlice(slice);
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
        scheduler.advance(0);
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

// Events a watcher takes in from the kernel outside a hand-out (its listing
// of a new folder reads the queue) are handed out at the next turn of the
// event loop: the kernel's queue is empty then, so its notifier will not
// call, and they would wait for the next change on the disk.
TEST(FileWatchHub, EventsTakenInOutsideAHandOutGoOutAtTheNextTurn)
{
    QTemporaryDir root;
    FileWatchHub hub;
    CreationsSeen client;
    ASSERT_GE(hub.addWatch(client, root.path(), IN_CREATE), 0);
    appendFile(root.path() + QStringLiteral("/made"));
    hub.takeQueued();
    EXPECT_EQ(client.handed, 0);
    for (int turn = 0; turn < 10 && client.handed == 0; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(client.byName.value(QStringLiteral("made")), 1);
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

namespace {

// rename(2), mkdir(2) and symlink(2) on paths as bytes.
bool renameBytes(const QByteArray& from, const QByteArray& to)
{
    return ::rename(from.constData(), to.constData()) == 0;
}

bool pointLink(const QByteArray& link, const QByteArray& target)
{
    // As `ln -sfn` does it: a new link put in the old one's place at once.
    const QByteArray made = link + ".new";
    return ::symlink(target.constData(), made.constData()) == 0 && renameBytes(made, link);
}

void writeBytes(const QByteArray& path, const QByteArray& text = "x")
{
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, text.constData(), size_t(text.size())), text.size());
    ::close(fd);
}

// A scratch folder that may hold names QTemporaryDir cannot remove (it
// reads them as text).
struct ByteNamedScratch {
    QTemporaryDir dir;
    QString path() const { return dir.path(); }
    ~ByteNamedScratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(encodeFileName(dir.path()).toStdString()), ignored);
    }
};

// What fired, as the paths' bytes, each with how often.
QHash<QByteArray, int> firedBytes(const QList<Payload>& fires)
{
    QHash<QByteArray, int> times;
    for (const Payload& p : fires) {
        if (const auto path = p.data.value(QStringLiteral("filePath")).stringValue())
            ++times[encodeFileName(*path)];
    }
    return times;
}

std::string describe(const QHash<QByteArray, int>& times)
{
    QByteArrayList lines;
    for (auto it = times.cbegin(); it != times.cend(); ++it)
        lines << it.key().toPercentEncoding("/") + " x" + QByteArray::number(it.value());
    std::sort(lines.begin(), lines.end());
    return lines.join(", ").toStdString();
}

}  // namespace

// The configured path is what is watched: when it comes to name another
// folder, that one is watched and the old one let go (files written into
// it fire nothing, and nothing fires under a path that names nothing); while
// it names none, the card says so.
TEST(FileWatcherTrigger, TheWatchFollowsThePathNotTheFolder)
{
    struct Case {
        const char* name;
        const char* watched;                             // the configured path, below the scratch folder
        QStringList made;                                // folders made first
        std::function<bool(const QString& base)> change; // makes the path name another folder
        const char* oldFolder;                           // where the folder watched before is now
        bool missingBetween;                             // the path names nothing for a while
        std::function<bool(const QString& base)> makeAgain = {};
    };
    const auto mv = [](const char* from, const char* to) {
        return [=](const QString& base) { return QDir().rename(base + u'/' + QLatin1String(from), base + u'/' + QLatin1String(to)); };
    };
    const auto relink = [](const char* link, const char* target) {
        return [=](const QString& base) {
            return pointLink(encodeFileName(base + u'/' + QLatin1String(link)), encodeFileName(base + u'/' + QLatin1String(target)));
        };
    };
    const Case cases[] = {
        {"its parent renamed, the path made again", "P/W", {"P/W"}, mv("P", "P2"), "P2/W", true,
         [](const QString& base) { return QDir(base).mkpath(QStringLiteral("P/W")); }},
        {"a link to it re-pointed", "L", {"T1", "T2"}, relink("L", "T2"), "T1", false},
        {"a link on the way re-pointed", "A/W", {"A1/W", "A2/W"}, relink("A", "A2"), "A1/W", false},
        {"the folder a link leads through renamed", "A/W", {"A1/W"}, mv("A1", "A0"), "A0/W", true,
         [](const QString& base) { return QDir(base).mkpath(QStringLiteral("A1/W")); }},
        {"a sub-folder moved out of the tree", "W", {"W/sub", "out"}, mv("W/sub", "out/sub"), "out/sub", false},
    };
    for (const Case& c : cases) {
        for (const bool seenBetween : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (seenBetween ? ", seen between" : ""));
            QTemporaryDir scratch;
            const QString base = scratch.path();
            for (const QString& folder : c.made)
                ASSERT_TRUE(QDir(base).mkpath(folder));
            if (QByteArray(c.watched).startsWith("A/")) {
                ASSERT_TRUE(pointLink(encodeFileName(base + QStringLiteral("/A")), encodeFileName(base + QStringLiteral("/A1"))));
            }
            if (QByteArray(c.watched) == "L") {
                ASSERT_TRUE(pointLink(encodeFileName(base + QStringLiteral("/L")), encodeFileName(base + QStringLiteral("/T1"))));
            }
            const QString watched = base + u'/' + QLatin1String(c.watched);
            Watch watch(FileWatcherTrigger::Mode::Directory, {{QStringLiteral("watchPath"), AnyCodable(watched)},
                                                              {QStringLiteral("eventTypes"), AnyCodable(QStringLiteral("created"))}});
            ASSERT_TRUE(watch.trigger.isWatching());
            // Waiting to be delivered when the change comes.
            appendFile(watched + QStringLiteral("/early.txt"));
            watch.trigger.processPendingEvents();

            ASSERT_TRUE(c.change(base));
            if (c.missingBetween && seenBetween) {
                watch.trigger.processPendingEvents();
                EXPECT_FALSE(watch.trigger.isWatching());
                EXPECT_EQ(watch.hub.problem(watch.nodeID), QStringLiteral("The watched folder does not exist: ") + watched);
            }
            if (c.makeAgain) {
                ASSERT_TRUE(c.makeAgain(base));
            }
            if (seenBetween)
                watch.trigger.processPendingEvents();
            appendFile(watched + QStringLiteral("/new.txt"));
            appendFile(base + u'/' + QLatin1String(c.oldFolder) + QStringLiteral("/old.txt"));
            watch.settle();
            watch.settle();
            EXPECT_TRUE(watch.trigger.isWatching());
            EXPECT_EQ(watch.hub.problem(watch.nodeID), std::nullopt);
            QHash<QByteArray, int> expected{{encodeFileName(watched + QStringLiteral("/new.txt")), 1}};
            // A folder the path names for the first time is new there, with what it holds.
            if (QFileInfo::exists(watched + QStringLiteral("/early.txt")))
                expected.insert(encodeFileName(watched + QStringLiteral("/early.txt")), 1);
            EXPECT_EQ(describe(firedBytes(watch.fires)), describe(expected));
        }
    }
}

// A folder that leaves the path and comes back unchanged fires nothing;
// what was made in it meanwhile fires once on its return, whether or not
// the watcher saw it go.
TEST(FileWatcherTrigger, AFolderThatComesBackFiresOnlyWhatChangedWhileAway)
{
    struct Case {
        const char* name;
        FileWatcherTrigger::Mode mode;
        const char* configured; // below the scratch folder
        const char* away;       // what is renamed, and to what
        const char* awayTo;
        const char* madeAway;   // made while away (below the scratch folder), or none
        const char* madeBack;   // where that is once back
    };
    const Case cases[] = {
        {"the watched folder", FileWatcherTrigger::Mode::Directory, "P/W", "P/W", "P/W.away", "P/W.away/sub/new.txt",
         "P/W/sub/new.txt"},
        {"its parent", FileWatcherTrigger::Mode::Directory, "P/W", "P", "P.away", "P.away/W/new.txt", "P/W/new.txt"},
        {"a watched file's folder", FileWatcherTrigger::Mode::File, "P/W/c.txt", "P/W", "P/W.away", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        for (const bool seenGoing : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (seenGoing ? ", seen going" : ""));
            QTemporaryDir scratch;
            const QString base = scratch.path();
            ASSERT_TRUE(QDir(base).mkpath(QStringLiteral("P/W/sub")));
            appendFile(base + QStringLiteral("/P/W/a.txt"));
            appendFile(base + QStringLiteral("/P/W/sub/b.txt"));
            Watch watch(c.mode, {{QStringLiteral("watchPath"), AnyCodable(base + u'/' + QLatin1String(c.configured))}});
            ASSERT_TRUE(watch.trigger.isWatching());
            appendFile(base + QStringLiteral("/P/W/c.txt"));
            appendFile(base + QStringLiteral("/P/W/a.txt")); // changed, not new
            watch.settle();
            ASSERT_FALSE(watch.fires.isEmpty());
            watch.fires.clear();

            const QString away = base + u'/' + QLatin1String(c.away);
            const QString awayTo = base + u'/' + QLatin1String(c.awayTo);
            ASSERT_TRUE(QDir().rename(away, awayTo));
            if (seenGoing)
                watch.trigger.processPendingEvents();
            QHash<QByteArray, int> expected;
            if (c.madeAway) {
                appendFile(base + u'/' + QLatin1String(c.madeAway));
                expected.insert(encodeFileName(base + u'/' + QLatin1String(c.madeBack)), 1);
            }
            ASSERT_TRUE(QDir().rename(awayTo, away));
            watch.settle();
            watch.settle();
            EXPECT_TRUE(watch.trigger.isWatching());
            EXPECT_EQ(describe(firedBytes(watch.fires)), describe(expected));

            // Watched as before.
            watch.fires.clear();
            appendFile(base + QStringLiteral("/P/W/c.txt"));
            watch.settle();
            EXPECT_EQ(watch.fires.size(), 1);
        }
    }
}

// Names that are not UTF-8 (made under a Latin-1 locale) come out as the
// bytes they are, from an event and from a new folder's listing alike: the
// path fired opens the file.
TEST(FileWatcherTrigger, NamesThatAreNotUtf8AreReportedAsTheirBytes)
{
    ByteNamedScratch scratch;
    const QByteArray root = encodeFileName(scratch.path());
    Watch watch(FileWatcherTrigger::Mode::Directory, {{QStringLiteral("watchPath"), AnyCodable(scratch.path())},
                                                      {QStringLiteral("eventTypes"), AnyCodable(QStringLiteral("created"))}});
    ASSERT_TRUE(watch.trigger.isWatching());
    const QByteArray made[] = {root + "/caf\xe9.txt", root + "/\xff\xfe", root + "/d\xe9j\xe0"};
    writeBytes(made[0]);
    writeBytes(made[1]);
    // A folder made with a file already in it: the file comes from its listing.
    ASSERT_EQ(::mkdir(made[2].constData(), 0755), 0);
    writeBytes(made[2] + "/na\xefve.md");
    watch.settle();
    watch.settle();
    const QHash<QByteArray, int> expected{
        {made[0], 1}, {made[1], 1}, {made[2], 1}, {made[2] + "/na\xefve.md", 1}};
    EXPECT_EQ(describe(firedBytes(watch.fires)), describe(expected));

    // And an event in that folder.
    watch.fires.clear();
    writeBytes(made[2] + "/\xe9t\xe9");
    watch.settle();
    EXPECT_EQ(describe(firedBytes(watch.fires)), describe({{made[2] + "/\xe9t\xe9", 1}}));
}

// What a returning or replaced watched folder holds is listed a slice at a
// time, as a new folder's contents are, not in one go.
TEST(FileWatcherTrigger, AReplacedWatchedFolderIsListedASliceAtATime)
{
    constexpr int count = 50;
    QTemporaryDir scratch;
    const QString folder = scratch.path() + QStringLiteral("/W");
    ASSERT_TRUE(QDir().mkpath(folder));
    Watch watch(FileWatcherTrigger::Mode::Directory, newFilesIn(folder));
    ASSERT_TRUE(watch.trigger.isWatching());
    const QString made = scratch.path() + QStringLiteral("/W.new");
    ASSERT_TRUE(QDir().mkpath(made));
    for (int i = 0; i < count; ++i)
        appendFile(made + QStringLiteral("/f%1").arg(i));
    watch.hub.setSlice(std::chrono::nanoseconds(0));
    // rename(2) over an empty folder replaces it in one step.
    ASSERT_EQ(::rename(QFile::encodeName(made).constData(), QFile::encodeName(folder).constData()), 0);
    watch.trigger.processPendingEvents();
    EXPECT_EQ(watch.scheduler.pendingCount(), 2) << "the quiet periods' timeout, and the listing's next slice";
    watch.settle();
    watch.settle();
    EXPECT_EQ(watch.timesByName().size(), count);
    EXPECT_EQ(watch.fires.size(), count) << "none twice";
}

// At the system's limit of watches the folders left unwatched are said once,
// and each retry tries those folders only, not the whole tree again; once
// they can be watched the state goes and they fire.
TEST(FileWatcherTrigger, AtTheWatchLimitTheRetryTriesOnlyWhatIsUnwatchedAndSaysItOnce)
{
    QTemporaryDir scratch;
    const QString root = scratch.path();
    for (const char* sub : {"a/x", "b/x", "c/x", "d/x"})
        ASSERT_TRUE(QDir(root).mkpath(QString::fromLatin1(sub)));
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    FileWatchHub hub;
    const WorkflowNode node(QUuid::createUuid(), QStringLiteral("trigger.directory_changed"), QPointF(),
                            {{QStringLiteral("watchPath"), AnyCodable(root)}});
    FileWatcherTrigger trigger(node, FileWatcherTrigger::Mode::Directory, clock, scheduler, hub);
    int budget = 2; // the root and one sub-folder
    int tries = 0;
    trigger.setAddWatch([&](int fd, const QByteArray& path, quint32 mask) {
        ++tries;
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
    scheduler.advance(0);
    ASSERT_EQ(fires.size(), 1);
    ASSERT_TRUE(hub.problem(node.id()).has_value());
    EXPECT_EQ(tries, 9);

    for (int retry = 0; retry < 3; ++retry) {
        tries = 0;
        scheduler.advance(FileWatcherTrigger::retryInterval);
        EXPECT_EQ(tries, 7) << "the seven folders left unwatched, each once";
    }
    EXPECT_EQ(fires.size(), 1) << "said once";
    EXPECT_TRUE(hub.problem(node.id()).has_value());

    budget = 100;
    scheduler.advance(FileWatcherTrigger::retryInterval);
    EXPECT_EQ(hub.problem(node.id()), std::nullopt);
    fires.clear();
    for (const char* sub : {"a/x", "b/x", "c/x", "d/x"})
        appendFile(root + u'/' + QLatin1String(sub) + QStringLiteral("/new.txt"));
    hub.processPendingEvents();
    scheduler.advance(FileWatcherTrigger::debounceInterval);
    EXPECT_EQ(fires.size(), 4);
    scheduler.advance(10 * FileWatcherTrigger::retryInterval);
    EXPECT_EQ(fires.size(), 4) << "no retry left";
}

namespace {

// The seeded test's world: the watched path B/L/W, where the link L leads to
// H1 or H2, each holding a folder W; a folder "out" beside them, not
// watched. What each W holds is kept here as relative paths (bytes) to
// whether it is a folder, and what the watcher should report after each
// action follows from it.
class WatchedTreeModel {
public:
    explicit WatchedTreeModel(std::mt19937& random) : m_random(random) { }

    QByteArray base;
    int current = 1;
    QMap<QByteArray, bool> tree[3];      // by home, 1 and 2
    bool wasAtPath[3] = {false, true, false};
    QSet<QByteArray> madeAway[3];        // made in a W while it was not at the path
    QMap<QByteArray, bool> out;          // what is in "out"

    QByteArray home(int k) const { return base + "/H" + QByteArray::number(k); }
    QByteArray at(int k, const QByteArray& relative) const
    {
        return relative.isEmpty() ? home(k) + "/W" : home(k) + "/W/" + relative;
    }
    QByteArray watched(const QByteArray& relative) const { return base + "/L/W/" + relative; }

    // A new name, now and then one that is not UTF-8, or has a space.
    QByteArray newName()
    {
        static const char* const styles[] = {"f", "caf\xe9-", "\xff\xfe-", "\xc3\xa9t\xc3\xa9-", "a b "};
        return QByteArray(styles[pick(5)]) + QByteArray::number(++m_names);
    }
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }
    bool chance(int percent) { return pick(100) < percent; }

    QByteArrayList entries(const QMap<QByteArray, bool>& in, bool folders) const
    {
        QByteArrayList found;
        for (auto it = in.cbegin(); it != in.cend(); ++it) {
            if (it.value() == folders)
                found << it.key();
        }
        return found;
    }
    // A folder of the tree at the path: its root ("") or one below.
    QByteArray someFolder(int k)
    {
        QByteArrayList folders = entries(tree[k], true);
        folders << QByteArray();
        return folders[pick(int(folders.size()))];
    }
    static QByteArray join(const QByteArray& folder, const QByteArray& name)
    {
        return folder.isEmpty() ? name : folder + '/' + name;
    }
    // Moves `from` and everything below it from one map to another, under a new name.
    static void carry(QMap<QByteArray, bool>& from, const QByteArray& name, QMap<QByteArray, bool>& to,
                      const QByteArray& renamed)
    {
        for (auto it = from.begin(); it != from.end();) {
            if (it.key() == name || it.key().startsWith(name + '/')) {
                to.insert(renamed + it.key().mid(name.size()), it.value());
                it = from.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    std::mt19937& m_random;
    int m_names = 0;
};

}  // namespace

// Whatever happens around a watched folder (files and folders made,
// written, renamed, moved in and out, the folder and its parent renamed
// away and back, the link on its path re-pointed, names that are not
// UTF-8), each file new at the configured path fires once, under that
// path, and nothing else fires. FERROWISPS_SEED repeats a failing run.
TEST(FileWatcherTrigger, SeededHappeningsFireEachNewFileOnceAtTheConfiguredPath)
{
    const quint32 firstSeed = qEnvironmentVariableIsSet("FERROWISPS_SEED")
                                  ? quint32(qEnvironmentVariableIntValue("FERROWISPS_SEED"))
                                  : 20261218u;
    constexpr int kRuns = 6;
    constexpr int kSteps = 80;
    for (int run = 0; run < kRuns; ++run) {
        const quint32 seed = firstSeed + quint32(run);
        std::mt19937 random(seed);
        WatchedTreeModel model(random);
        ByteNamedScratch scratch;
        model.base = encodeFileName(scratch.path());
        for (int k : {1, 2}) {
            ASSERT_EQ(::mkdir(model.home(k).constData(), 0755), 0);
            ASSERT_EQ(::mkdir(model.at(k, {}).constData(), 0755), 0);
            ASSERT_EQ(::mkdir(model.at(k, "s").constData(), 0755), 0);
            writeBytes(model.at(k, "a"));
            writeBytes(model.at(k, "s/b\xe9"));
            model.tree[k] = {{"s", true}, {"a", false}, {"s/b\xe9", false}};
        }
        ASSERT_EQ(::mkdir((model.base + "/out").constData(), 0755), 0);
        ASSERT_TRUE(pointLink(model.base + "/L", model.home(1)));
        Watch watch(FileWatcherTrigger::Mode::Directory,
                    {{QStringLiteral("watchPath"), AnyCodable(decodeFileName(model.base + "/L/W"))},
                     {QStringLiteral("eventTypes"), AnyCodable(QStringLiteral("created"))}});
        ASSERT_TRUE(watch.trigger.isWatching());

        QStringList done;
        for (int step = 0; step < kSteps; ++step) {
            const int k = model.current;
            const int other = 3 - k;
            QSet<QByteArray> expected;
            const QByteArrayList files = model.entries(model.tree[k], false);
            const QByteArrayList folders = model.entries(model.tree[k], true);
            const QByteArrayList outFiles = model.entries(model.out, false);
            QByteArrayList outFolders;
            for (const QByteArray& folder : model.entries(model.out, true)) {
                if (!folder.contains('/'))
                    outFolders << folder;
            }
            QByteArray action;
            const int choice = model.pick(12);
            switch (choice) {
            case 0: { // a file made
                const QByteArray name = model.join(model.someFolder(k), model.newName());
                writeBytes(model.at(k, name));
                model.tree[k].insert(name, false);
                expected << name;
                action = "make " + name;
                break;
            }
            case 1: { // a file written to
                if (files.isEmpty())
                    continue;
                const QByteArray name = files[model.pick(int(files.size()))];
                writeBytes(model.at(k, name), "more");
                action = "append " + name;
                break;
            }
            case 2: { // a file renamed where it is
                if (files.isEmpty())
                    continue;
                const QByteArray name = files[model.pick(int(files.size()))];
                const QByteArray folder = name.contains('/') ? name.left(name.lastIndexOf('/')) : QByteArray();
                const QByteArray renamed = model.join(folder, model.newName());
                ASSERT_TRUE(renameBytes(model.at(k, name), model.at(k, renamed)));
                model.tree[k].remove(name);
                model.tree[k].insert(renamed, false);
                expected << renamed;
                action = "rename " + name + " to " + renamed;
                break;
            }
            case 3: { // a file moved out
                if (files.isEmpty())
                    continue;
                const QByteArray name = files[model.pick(int(files.size()))];
                const QByteArray moved = model.newName();
                ASSERT_TRUE(renameBytes(model.at(k, name), model.base + "/out/" + moved));
                model.tree[k].remove(name);
                model.out.insert(moved, false);
                action = "move out " + name;
                break;
            }
            case 4: { // a file moved in
                QByteArrayList loose;
                for (const QByteArray& file : outFiles) {
                    if (!file.contains('/'))
                        loose << file;
                }
                if (loose.isEmpty())
                    continue;
                const QByteArray file = loose[model.pick(int(loose.size()))];
                const QByteArray name = model.join(model.someFolder(k), file);
                ASSERT_TRUE(renameBytes(model.base + "/out/" + file, model.at(k, name)));
                model.out.remove(file);
                model.tree[k].insert(name, false);
                expected << name;
                action = "move in " + name;
                break;
            }
            case 5: { // a folder made
                const QByteArray name = model.join(model.someFolder(k), model.newName());
                ASSERT_EQ(::mkdir(model.at(k, name).constData(), 0755), 0);
                model.tree[k].insert(name, true);
                expected << name;
                action = "mkdir " + name;
                break;
            }
            case 6: { // a folder moved out, and written to there
                if (folders.isEmpty())
                    continue;
                const QByteArray name = folders[model.pick(int(folders.size()))];
                const QByteArray moved = model.newName();
                ASSERT_TRUE(renameBytes(model.at(k, name), model.base + "/out/" + moved));
                WatchedTreeModel::carry(model.tree[k], name, model.out, moved);
                const QByteArray later = moved + '/' + model.newName();
                writeBytes(model.base + "/out/" + later);
                model.out.insert(later, false);
                action = "move out folder " + name;
                break;
            }
            case 7: { // a folder moved in: it fires, not what it holds
                if (outFolders.isEmpty())
                    continue;
                const QByteArray folder = outFolders[model.pick(int(outFolders.size()))];
                const QByteArray name = model.join(model.someFolder(k), model.newName());
                ASSERT_TRUE(renameBytes(model.base + "/out/" + folder, model.at(k, name)));
                WatchedTreeModel::carry(model.out, folder, model.tree[k], name);
                expected << name;
                action = "move in folder " + name;
                break;
            }
            case 8:   // the watched folder renamed away and back
            case 9: { // its parent (where the link leads) renamed away and back
                const bool parent = choice == 9;
                const QByteArray from = parent ? model.home(k) : model.at(k, {});
                ASSERT_TRUE(renameBytes(from, from + ".away"));
                if (model.chance(50)) {
                    watch.trigger.processPendingEvents();
                }
                if (model.chance(70)) {
                    const QByteArray name = model.join(model.someFolder(k), model.newName());
                    const QByteArray awayRoot = parent ? from + ".away/W" : from + ".away";
                    writeBytes(awayRoot + '/' + name);
                    model.tree[k].insert(name, false);
                    expected << name;
                }
                if (model.chance(50)) {
                    watch.trigger.processPendingEvents();
                }
                ASSERT_TRUE(renameBytes(from + ".away", from));
                action = QByteArray(parent ? "parent" : "folder") + " away and back";
                break;
            }
            case 10: { // the link re-pointed
                ASSERT_TRUE(pointLink(model.base + "/L", model.home(other)));
                if (model.wasAtPath[other]) {
                    expected = model.madeAway[other];
                } else {
                    for (auto it = model.tree[other].cbegin(); it != model.tree[other].cend(); ++it)
                        expected << it.key();
                }
                model.madeAway[other].clear();
                model.wasAtPath[other] = true;
                model.current = other;
                action = "link to H" + QByteArray::number(other);
                break;
            }
            case 11: { // a file made in the W not at the path
                const QByteArray name = model.join(model.someFolder(other), model.newName());
                writeBytes(model.at(other, name));
                model.tree[other].insert(name, false);
                if (model.wasAtPath[other])
                    model.madeAway[other].insert(name);
                action = "make elsewhere " + name;
                break;
            }
            }
            done << QString::fromLatin1(action.toPercentEncoding(" /"));
            watch.fires.clear();
            watch.settle();
            watch.settle();
            QHash<QByteArray, int> wanted;
            for (const QByteArray& name : std::as_const(expected))
                wanted.insert(model.watched(name), 1);
            const QHash<QByteArray, int> fired = firedBytes(watch.fires);
            if (describe(fired) != describe(wanted) || !watch.trigger.isWatching()) {
                ADD_FAILURE() << "seed " << seed << " (FERROWISPS_SEED=" << seed << "), step " << step << ":\n  "
                              << done.join(QStringLiteral("\n  ")).toStdString() << "\nfired:  " << describe(fired)
                              << "\nwanted: " << describe(wanted);
                return;
            }
        }
    }
}
