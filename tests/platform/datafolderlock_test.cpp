#include "platform/datafolderlock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One holder of a data folder at a time, whichever process: a second taker is
// refused and told the holder's process id; once the holder has died (killed,
// without a word) the folder is free at once; one let go is free too.
TEST(DataFolderLock, OneHolderAtATimeAndFreeOnceTheHolderIsGone)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    int ready[2];
    int hold[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        auto lock = DataFolderLock::take(folder.path());
        const char taken = lock ? 1 : 0;
        [[maybe_unused]] ssize_t said = ::write(ready[1], &taken, 1);
        char never;
        [[maybe_unused]] ssize_t waited = ::read(hold[0], &never, 1);
        ::_exit(0);
    }
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 1) << "the first taker holds the folder";

    const auto refused = DataFolderLock::take(folder.path());
    ASSERT_FALSE(refused.has_value());
    ASSERT_TRUE(refused.error().heldBy.has_value());
    EXPECT_EQ(refused.error().heldBy->pid, holder);
    const QString said = DataFolderLock::refusal(refused.error(), folder.path());
    EXPECT_TRUE(said.contains(QStringLiteral("process %1").arg(holder))) << said.toStdString();
    EXPECT_TRUE(said.contains(folder.path())) << said.toStdString();

    ::kill(holder, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(hold[0]);
    ::close(hold[1]);

    {
        auto mine = DataFolderLock::take(folder.path());
        ASSERT_TRUE(mine.has_value()) << "the lock went with the process that died";
        QFile file(mine->lockFile());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll().trimmed().toLongLong(), qlonglong(::getpid()));
        const auto again = DataFolderLock::take(folder.path());
        ASSERT_FALSE(again.has_value()) << "a second holder in the same process is refused too";
        EXPECT_EQ(again.error().heldBy->pid, ::getpid());
    }
    EXPECT_TRUE(DataFolderLock::take(folder.path()).has_value()) << "a lock let go frees the folder";
}

// A folder where the lock file cannot be made says why, and is no holder.
TEST(DataFolderLock, AFolderThatCannotHoldTheLockSaysWhy)
{
    const auto failed = DataFolderLock::take(QStringLiteral("/nonexistent-ferrowisps-folder"));
    ASSERT_FALSE(failed.has_value());
    EXPECT_FALSE(failed.error().heldBy.has_value());
    EXPECT_TRUE(failed.error().message.contains(QStringLiteral("could not be opened")));
}

}  // namespace
