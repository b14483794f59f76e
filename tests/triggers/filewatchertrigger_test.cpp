#include "../support/manualclock.h"
#include "../support/manualtimeoutscheduler.h"

#include "triggers/filewatchertrigger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/inotify.h>

namespace {

void appendFile(const QString& path, const QByteArray& text = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(text);
}

// A watcher over a scratch folder, with its quiet periods on a manual scheduler.
class Watch {
public:
    Watch(FileWatcherTrigger::Mode mode, const AnyCodable::Map& config)
        : trigger(WorkflowNode(QUuid::createUuid(), QStringLiteral("trigger.directory_changed"), QPointF(), config),
                  mode, clock, scheduler)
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

    QStringList seen() const
    {
        QStringList lines;
        for (const Payload& p : fires)
            lines << p.data.value(QStringLiteral("fileName")).stringValue().value_or(QString()) + u' '
                         + p.data.value(QStringLiteral("changeType")).stringValue().value_or(QString());
        return lines;
    }

    ManualClock clock;
    ManualTimeoutScheduler scheduler;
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
    FileWatcherTrigger trigger(WorkflowNode(QUuid::createUuid(), QStringLiteral("trigger.directory_changed"), QPointF(),
                                            {{QStringLiteral("watchPath"), AnyCodable(root)}}),
                               FileWatcherTrigger::Mode::Directory, clock, scheduler);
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
