#include "agent/filetools.h"
#include "support/runtool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

class FileToolsTest : public ::testing::Test {
protected:
    QTemporaryDir temp;
    QString root;

    void SetUp() override
    {
        ASSERT_TRUE(temp.isValid());
        root = QDir(temp.path()).canonicalPath();
    }

    QString path(const QString& name) const { return root + QLatin1Char('/') + name; }

    void writeBytes(const QString& name, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path(name)).path());
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray readBytes(const QString& name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
};

} // namespace

TEST_F(FileToolsTest, ReadCutsAtFiftyThousandCharactersNotBytes)
{
    const QByteArray combining = QStringLiteral("e\u0301").toUtf8(); // one character, three bytes
    writeBytes("exact.txt", QByteArray(50000, 'a'));
    writeBytes("over.txt", QByteArray(50001, 'a'));
    writeBytes("accents.txt", combining.repeated(50001));
    writeBytes("empty.txt", "");
    writeBytes("latin1.txt", "caf\xe9");
    QDir().mkpath(path("folder"));

    const ReadFileTool tool;
    EXPECT_EQ(runTool(tool, { { "path", path("exact.txt") } }), QString(50000, 'a'));
    EXPECT_EQ(runTool(tool, { { "path", path("over.txt") } }),
              QString(50000, 'a') + QStringLiteral("\n\n[Truncated \u2014 file is 50001 characters]"));
    EXPECT_EQ(runTool(tool, { { "path", path("accents.txt") } }),
              QStringLiteral("e\u0301").repeated(50000) + QStringLiteral("\n\n[Truncated \u2014 file is 50001 characters]"));
    EXPECT_EQ(runTool(tool, { { "path", path("empty.txt") } }), "");

    struct Case {
        ToolArguments arguments;
        QString expected; // a prefix of the outcome
    };
    const Case failures[] = {
        { {}, "THROWN: Invalid arguments: Missing required parameter: path" },
        { { { "path", 7 } }, "THROWN: Invalid arguments: Missing required parameter: path" },
        { { { "path", path("latin1.txt") } }, "THROWN: Tool failed: Could not read file: " },
        { { { "path", path("folder") } }, "THROWN: Tool failed: Could not read file: Is a directory" },
        { { { "path", path("missing.txt") } }, "THROWN: Tool failed: File not found: " + path("missing.txt") },
        { { { "path", path("folder/../exact.txt") } },
          "THROWN: Tool failed: Refused unsafe read path: Path contains '..' traversal which is not allowed: " },
        { { { "path", QDir::homePath() + "/.ssh/id_rsa" } },
          "THROWN: Tool failed: Refused unsafe read path: Path is in a protected location: " },
    };
    for (const Case& c : failures) {
        const QString outcome = runTool(tool, c.arguments);
        EXPECT_TRUE(outcome.startsWith(c.expected)) << outcome.left(300).toStdString();
    }
}

TEST_F(FileToolsTest, ListsOneLevelInCodePointOrderWithSizes)
{
    writeBytes("list/b.txt", QByteArray(10, 'x'));
    writeBytes("list/.hidden", QByteArray(2048, 'x'));
    writeBytes("list/a.txt", "a");
    QDir().mkpath(path("list/A"));
    QDir().mkpath(path("list/A/deeper"));
    QFile::link(path("list/A"), path("list/dirlink"));
    QFile::link(path("list/b.txt"), path("list/filelink"));
    QDir().mkpath(path("empty"));

    const ListDirectoryTool tool;
    const QString linkSize = QString::number(path("list/b.txt").toUtf8().size());
    EXPECT_EQ(runTool(tool, { { "path", path("list") } }),
              path("list") + "/ (6 items)\n  .hidden  (2 KB)\n  A/\n  a.txt  (1 B)\n  b.txt  (10 B)\n  dirlink/\n"
                             "  filelink  (" + linkSize + " B)");
    EXPECT_EQ(runTool(tool, { { "path", path("empty") } }), "Directory is empty: " + path("empty"));
    EXPECT_EQ(runTool(tool, { { "path", path("list/b.txt") } }), "THROWN: Tool failed: Not a directory: " + path("list/b.txt"));
    EXPECT_EQ(runTool(tool, { { "path", path("nowhere") } }), "THROWN: Tool failed: Not a directory: " + path("nowhere"));

    struct Size {
        qint64 bytes;
        const char* text;
    };
    for (const Size& s : { Size { 0, "0 B" }, Size { 1023, "1023 B" }, Size { 1024, "1 KB" }, Size { 1048575, "1023 KB" },
                           Size { 1048576, "1.0 MB" }, Size { 1572864, "1.5 MB" } })
        EXPECT_EQ(ListDirectoryTool::formatSize(s.bytes), s.text);
}

TEST_F(FileToolsTest, WritesAtomicallyAppendsOnlyForTheExactMode)
{
    const WriteFileTool tool;
    EXPECT_EQ(runTool(tool, { { "path", path("new/deep/word.txt") }, { "content", QStringLiteral("caf\u00e9s") } }),
              "Wrote 5 characters to " + path("new/deep/word.txt") + " (6 bytes)");
    writeBytes("ten.txt", "0123456789");
    EXPECT_EQ(runTool(tool, { { "path", path("ten.txt") }, { "content", "abc" }, { "mode", "append" } }),
              "Wrote 3 characters to " + path("ten.txt") + " (13 bytes)");
    EXPECT_EQ(runTool(tool, { { "path", path("ten.txt") }, { "content", "xy" }, { "mode", "Append" } }),
              "Wrote 2 characters to " + path("ten.txt") + " (2 bytes)");
    EXPECT_EQ(readBytes("ten.txt"), "xy");
    EXPECT_EQ(runTool(tool, { { "path", path("fresh.txt") }, { "content", "z" }, { "mode", "append" } }),
              "Wrote 1 characters to " + path("fresh.txt") + " (1 bytes)");

    // A missing content is reported before an unsafe path.
    EXPECT_EQ(runTool(tool, { { "path", "/etc/x/../passwd" } }),
              "THROWN: Invalid arguments: Missing required parameter: content");
    EXPECT_TRUE(runTool(tool, { { "path", "/etc/hosts" }, { "content", "x" } })
                    .startsWith("THROWN: Tool failed: Refused unsafe write path: Path is in a protected location: "));
}

TEST_F(FileToolsTest, ParallelAppendsLoseNoBytes)
{
    const WriteFileTool tool;
    constexpr int writers = 8;
    constexpr int rounds = 40;
    const QString line = QString(1000, QLatin1Char('x')) + QLatin1Char('\n');
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&] {
            for (int r = 0; r < rounds; ++r)
                tool.execute({ { "path", path("shared.log") }, { "content", line }, { "mode", "append" } }, {});
        });
    for (std::thread& thread : threads)
        thread.join();
    const QByteArray written = readBytes("shared.log");
    EXPECT_EQ(written.size(), qsizetype(writers * rounds * line.size()));
    EXPECT_EQ(written.count('\n'), writers * rounds);
}
