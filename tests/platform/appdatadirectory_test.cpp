#include "platform/appdatadirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t permissionsOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

TEST(AppDataDirectoryTest, TestProcessGetsItsOwnPrivateFolder)
{
    ASSERT_TRUE(isRunningTests());
    const QString folder = testDataDirectory();
    const QFileInfo info(folder);
    EXPECT_TRUE(info.isDir());
    EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(info.fileName().startsWith(
        QStringLiteral("ferrowisps-test-%1-").arg(QCoreApplication::applicationPid())));
    EXPECT_EQ(permissionsOf(folder), mode_t(0700));
    EXPECT_EQ(testDataDirectory(), folder);  // made once per process
    EXPECT_EQ(appDataDirectory(), folder);
    EXPECT_EQ(appDataFolder(), folder + QLatin1Char('/') + appDataFolderName());
}

TEST(AppDataDirectoryTest, FolderNameFollowsTheBuild)
{
#ifdef NDEBUG
    EXPECT_EQ(appDataFolderName(), QStringLiteral("Ferrowisps"));
#else
    EXPECT_EQ(appDataFolderName(), QStringLiteral("Ferrowisps-debug"));
#endif
}

TEST(AppDataDirectoryTest, MakePrivateFolder)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString nested = scratch.path() + QStringLiteral("/a/b/c");
    EXPECT_EQ(makePrivateFolder(nested), QString());
    EXPECT_EQ(permissionsOf(scratch.path() + QStringLiteral("/a")), mode_t(0700));
    EXPECT_EQ(permissionsOf(nested), mode_t(0700));
    EXPECT_EQ(makePrivateFolder(nested), QString());  // existing is fine

    // A regular file where a folder should be is a readable failure.
    QFile blocker(scratch.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString failure = makePrivateFolder(blocker.fileName() + QStringLiteral("/sub"));
    EXPECT_TRUE(failure.contains(QStringLiteral("is not a folder"))) << failure.toStdString();
}

TEST(AppDataDirectoryTest, PreferencesLiveInTheTestFolder)
{
    auto settings = appUserDefaults();
    EXPECT_TRUE(settings->fileName().startsWith(testDataDirectory() + QLatin1Char('/')));
    settings->setValue(QStringLiteral("probe"), 42);
    settings->sync();
    EXPECT_EQ(appUserDefaults()->value(QStringLiteral("probe")).toInt(), 42);
}

} // namespace
