#include "platform/photoscratchstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <utime.h>

TEST(PhotoScratchStore, WritesTellsApartAndRemovesCopies)
{
    const QByteArray png("\x89PNG\r\n\x1a\n....", 12);
    const auto copy = PhotoScratchStore::writeScratchCopy(png, QStringLiteral("ABC/L0/001"));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->endsWith(QStringLiteral("/ABC_L0_001.png")));
    EXPECT_EQ(QFileInfo(PhotoScratchStore::scratchRoot()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
    const auto unknown = PhotoScratchStore::writeScratchCopy("not an image", QStringLiteral("x"));
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->endsWith(QStringLiteral("/x.jpg")));

    const QString root = PhotoScratchStore::scratchRoot();
    EXPECT_TRUE(PhotoScratchStore::isScratchFile(*copy));
    EXPECT_FALSE(PhotoScratchStore::isScratchFile(root));
    EXPECT_FALSE(PhotoScratchStore::isScratchFile(QString()));
    EXPECT_FALSE(PhotoScratchStore::isScratchFile(QDir::tempPath() + QStringLiteral("/a.png")));
    EXPECT_TRUE(PhotoScratchStore::isScratchFile(root + QStringLiteral("/../PhotoScratch/x/y.png")));

    PhotoScratchStore::removeScratchFile(*copy);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(*copy).path())) << "the copy's folder goes with it";
    const QString stray = root + QStringLiteral("/stray.txt");
    QFile(stray).open(QIODevice::WriteOnly);
    PhotoScratchStore::removeScratchFile(stray);
    EXPECT_TRUE(QFileInfo::exists(stray)) << "only what the store made is removed";

    // The purge removes old copy folders only.
    const QString oldFolder = QFileInfo(*unknown).path();
    const QDateTime now = QFileInfo(oldFolder).lastModified().addSecs(86401);
    const auto young = PhotoScratchStore::writeScratchCopy(png, QStringLiteral("young"));
    ASSERT_TRUE(young);
    struct utimbuf times {};
    times.modtime = times.actime = now.toSecsSinceEpoch() - 10;
    ASSERT_EQ(::utime(QFile::encodeName(QFileInfo(*young).path()).constData(), &times), 0);
    PhotoScratchStore::purgeScratchFiles(86400, now);
    EXPECT_FALSE(QFileInfo::exists(oldFolder));
    EXPECT_TRUE(QFileInfo::exists(*young));
    EXPECT_TRUE(QFileInfo::exists(stray));
}

TEST(PhotoScratchStore, WritesOnlyIntoAPrivateRootThatIsNotALink)
{
    const QString root = PhotoScratchStore::scratchRoot();
    const QByteArray png("\x89PNG\r\n\x1a\n....", 12);
    ASSERT_TRUE(PhotoScratchStore::writeScratchCopy(png, QStringLiteral("first")));

    // A root of ours left open to others is closed before anything goes in.
    ASSERT_TRUE(QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    ASSERT_TRUE(PhotoScratchStore::writeScratchCopy(png, QStringLiteral("second")));
    EXPECT_EQ(QFileInfo(root).permissions() & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
              QFile::Permissions());

    // A root that is a link is never written through, even to a folder of ours.
    const QString elsewhere = root + QStringLiteral("-elsewhere");
    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, root));
    EXPECT_FALSE(PhotoScratchStore::writeScratchCopy(png, QStringLiteral("third")));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    ASSERT_TRUE(QFile::remove(root));
    QDir(elsewhere).removeRecursively();
}
