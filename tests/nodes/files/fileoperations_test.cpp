#include "nodes/files/fileoperations.h"
#include "nodes/files/filetestkit.h"

#include <sys/stat.h>

#include <thread>
#include <vector>

using fileops::Collision;

using FileOperations = FileFixture;

TEST_F(FileOperations, NumberedNamesSplitOnlyTheLastExtension)
{
    write("report.pdf");
    write("report-1.pdf");
    write("notes");
    write("archive.tar.gz");
    write(".env");
    struct Case { const char* taken; const char* free; };
    const Case cases[] = {
        {"report.pdf", "report-2.pdf"},
        {"notes", "notes-1"},
        {"archive.tar.gz", "archive.tar-1.gz"},
        {".env", ".env-1"},           // a leading point starts no extension
        {"absent.txt", "absent-1.txt"}, // the first numbered name, whether or not the name is taken
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileops::uniqueNumberedPath(path(c.taken)), path(c.free)) << c.taken;
}

TEST_F(FileOperations, ReplacingPutsTheNewItemInPlaceOfEveryKindOfOldOne)
{
    struct Case { const char* name; bool newIsFolder; bool oldIsFolder; };
    const Case cases[] = {
        {"file-over-file", false, false},
        {"file-over-folder", false, true},
        {"folder-over-file", true, false},
        {"folder-over-folder", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const QString from = c.newIsFolder ? QFileInfo(write(name + "/new/inner.txt", "new")).path() : write(name + "/new", "new");
        const QString targetPath = c.oldIsFolder ? (write(name + "/old/a/b.txt", "old"), path(name + "/old"))
                                                 : write(name + "/old", "old");
        const auto placed = fileops::placeItem(from, targetPath, Collision::Replace);
        ASSERT_TRUE(placed.has_value()) << placed.error().message.toStdString();
        EXPECT_EQ(*placed, targetPath);
        EXPECT_FALSE(exists(from));
        EXPECT_EQ(read(c.newIsFolder ? targetPath + "/inner.txt" : targetPath), QByteArray("new"));
        EXPECT_EQ(QDir(path(name)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("old")}); // nothing left aside
    }
}

TEST_F(FileOperations, AFailingCopyLeavesTheOldDestination)
{
    // A pipe cannot be copied: the copy fails halfway through the folder.
    write("source/a.txt", "new");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("source/pipe")).constData(), 0600), 0);
    write("dest/a.txt", "old");
    for (Collision collision : {Collision::Replace, Collision::Number}) {
        const auto copied = fileops::copyItem(path("source"), path("dest"), collision);
        ASSERT_FALSE(copied.has_value());
        EXPECT_EQ(read("dest/a.txt"), QByteArray("old"));
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("dest"), QStringLiteral("source")}));
    }
}

// A copy of a folder into itself would copy its own growing copy again and
// again: it is refused, and nothing is left behind.
TEST_F(FileOperations, AFolderIsNotCopiedIntoItself)
{
    write("tree/a.txt", "a");
    QDir().mkpath(path("tree/sub"));
    ASSERT_TRUE(QFile::link(path("tree"), path("alias")));
    for (const QString& target : {path("tree/sub/copy"), path("tree/copy"), path("alias/sub/copy")}) {
        SCOPED_TRACE(target.toStdString());
        const auto copied = fileops::copyItem(path("tree"), target, Collision::Number);
        ASSERT_FALSE(copied.has_value());
        EXPECT_EQ(copied.error().code, EINVAL);
        EXPECT_EQ(QDir(path("tree")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub")}));
        EXPECT_TRUE(QDir(path("tree/sub")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
    // Beside itself is fine.
    ASSERT_TRUE(fileops::copyItem(path("tree"), path("tree-copy"), Collision::Number).has_value());
    EXPECT_EQ(read("tree-copy/a.txt"), QByteArray("a"));
}

TEST_F(FileOperations, ParallelCopiesOntoOneFreeNameGiveSeparateFiles)
{
    constexpr int kWriters = 8;
    std::vector<QString> sources;
    for (int i = 0; i < kWriters; ++i)
        sources.push_back(write(QStringLiteral("in/%1.txt").arg(i), QByteArray::number(i)));
    QDir().mkpath(path("out"));
    std::vector<std::thread> threads;
    std::vector<QString> results(kWriters);
    for (int i = 0; i < kWriters; ++i) {
        threads.emplace_back([&, i] {
            results[size_t(i)] = fileops::copyItem(sources[size_t(i)], path("out/report.txt"), Collision::Number).value_or(QString());
        });
    }
    for (auto& thread : threads)
        thread.join();
    QSet<QByteArray> contents;
    QSet<QString> names;
    for (int i = 0; i < kWriters; ++i) {
        ASSERT_FALSE(results[size_t(i)].isEmpty());
        names.insert(results[size_t(i)]);
        contents.insert(read(results[size_t(i)]));
    }
    EXPECT_EQ(names.size(), kWriters);
    EXPECT_EQ(contents.size(), kWriters);
    EXPECT_EQ(QDir(path("out")).entryList(QDir::Files | QDir::Hidden).size(), kWriters);
}

TEST_F(FileOperations, LinksAreMovedCopiedAndRemovedAsLinks)
{
    const QString target = write("target.txt", "keep");
    ASSERT_TRUE(QFile::link(target, path("link")));
    ASSERT_TRUE(fileops::copyItem(path("link"), path("copy"), Collision::Replace).has_value());
    EXPECT_TRUE(QFileInfo(path("copy")).isSymLink());
    ASSERT_TRUE(fileops::moveItem(path("link"), path("moved"), Collision::Replace).has_value());
    EXPECT_TRUE(QFileInfo(path("moved")).isSymLink());
    ASSERT_TRUE(fileops::removeItem(path("moved")).has_value());
    ASSERT_TRUE(fileops::removeItem(path("copy")).has_value());
    EXPECT_EQ(read("target.txt"), QByteArray("keep"));
    // A folder holding a link to a folder outside: removing it leaves the outside.
    write("outside/kept.txt", "kept");
    QDir().mkpath(path("tree"));
    ASSERT_TRUE(QFile::link(path("outside"), path("tree/into")));
    ASSERT_TRUE(fileops::removeItem(path("tree")).has_value());
    EXPECT_EQ(read("outside/kept.txt"), QByteArray("kept"));
}

TEST_F(FileOperations, MovesAcrossFileSystemsCopyThenRemove)
{
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/ferrowisps-test-XXXXXX"));
    if (!elsewhere.isValid())
        GTEST_SKIP() << "no second file system to move to";
    struct stat a {}, b {};
    ::stat(QFile::encodeName(root).constData(), &a);
    ::stat(QFile::encodeName(elsewhere.path()).constData(), &b);
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "the test folder and /dev/shm share a file system";
    write("tree/a.txt", "a");
    write("tree/sub/b.txt", "b");
    const QString existing = elsewhere.path() + "/tree";
    QDir().mkpath(existing + "/old");
    const auto moved = fileops::moveItem(path("tree"), existing, Collision::Replace);
    ASSERT_TRUE(moved.has_value()) << moved.error().message.toStdString();
    EXPECT_EQ(*moved, existing);
    EXPECT_FALSE(exists("tree"));
    EXPECT_EQ(read(existing + "/sub/b.txt"), QByteArray("b"));
    EXPECT_FALSE(QFileInfo::exists(existing + "/old"));
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("tree")});
}

TEST_F(FileOperations, ALinkOnAnotherFileSystemIsTrashedAsTheLink)
{
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/ferrowisps-test-XXXXXX"));
    if (!elsewhere.isValid())
        GTEST_SKIP() << "no second file system";
    struct stat a {}, b {};
    ::stat(QFile::encodeName(root).constData(), &a);
    ::stat(QFile::encodeName(elsewhere.path()).constData(), &b);
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "the test folder and /dev/shm share a file system";
    const QString target = write("target.txt", "keep");
    const QString link = elsewhere.path() + "/link";
    ASSERT_TRUE(QFile::link(target, link));
    const auto trashed = fileops::trashLink(link, path("Trash"), QDateTime::currentDateTime());
    ASSERT_TRUE(trashed.has_value()) << trashed.error().message.toStdString();
    EXPECT_EQ(*trashed, path("Trash/files/link"));
    EXPECT_EQ(QFileInfo(*trashed).symLinkTarget(), target);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(exists("Trash/info/link.trashinfo"));
    EXPECT_EQ(read("target.txt"), QByteArray("keep"));
}

TEST_F(FileOperations, BirthTimeWhereTheFileSystemKeepsOne)
{
    const fileops::ItemDates dates = fileops::itemDates(write("dated.txt"));
    ASSERT_TRUE(dates.modified.has_value());
    if (dates.created) {
        EXPECT_LE(*dates.created, dates.modified->addSecs(1));
    }
    EXPECT_FALSE(fileops::itemDates(path("missing")).modified.has_value());
}
