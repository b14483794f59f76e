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

#include <vector>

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

// A folder the application keeps private data in is this user's alone: one
// left open is tightened, anything that is not a folder of this user's is
// refused.
TEST(AppDataDirectoryTest, SecurePrivateFolderTightensOursAndRefusesOthers)
{
    QTemporaryDir scratch;
    const QString open = scratch.path() + QStringLiteral("/open");
    const QString file = scratch.path() + QStringLiteral("/file");
    const QString link = scratch.path() + QStringLiteral("/link");
    ASSERT_TRUE(QDir().mkpath(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    QFile(file).open(QIODevice::WriteOnly);
    ASSERT_TRUE(QFile::link(open, link));

    struct Case { QString path; const char* failure; };   // failure: none when accepted
    std::vector<Case> cases = {
        {open, nullptr},
        {scratch.path() + QStringLiteral("/new/inner"), nullptr},
        {link, nullptr},
        {file, "is not a folder"},
    };
    if (::geteuid() == 0) {   // only a superuser can give a folder away
        const QString foreign = scratch.path() + QStringLiteral("/foreign");
        ASSERT_TRUE(QDir().mkpath(foreign));
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
        cases.push_back({foreign, "it belongs to another user"});
    }
    for (const Case& c : cases) {
        const QString failure = securePrivateFolder(c.path);
        if (!c.failure) {
            EXPECT_EQ(failure, QString()) << c.path.toStdString();
            EXPECT_EQ(permissionsOf(c.path), mode_t(0700)) << c.path.toStdString();
        } else {
            EXPECT_TRUE(failure.contains(QLatin1String(c.failure))) << failure.toStdString();
        }
    }

    // Entries of ours lose the rights of others; links are left alone.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    EXPECT_TRUE(tightenOwnEntry(file));
    EXPECT_EQ(permissionsOf(file), mode_t(0600));
    EXPECT_FALSE(tightenOwnEntry(file));
    EXPECT_FALSE(tightenOwnEntry(link));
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
