#include "nodes/files/writefileexecutor.h"
#include "nodes/files/filetestkit.h"
#include "nodes/files/writedrafts.h"
#include "platform/appdatadirectory.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

struct WriteFile : FileFixture {
    WriteFileExecutor executor{suppressor};

    Payload run(const AnyCodable::Map& config, const Payload& input = {})
    {
        return outputPayload(executor.execute(fileNode("action.write_file", config), input, context));
    }
};

} // namespace

TEST_F(WriteFile, TheTextComesFromContentThenTextThenThePayload)
{
    struct Case { const char* name; AnyCodable::Map config; Payload input; QByteArray written; };
    const Case cases[] = {
        {"content filled", {{"content", AnyCodable("Hi {{who}}")}}, Payload{{"who", PayloadValue::string("Ann")}}, "Hi Ann"},
        {"text", {}, Payload{{"text", PayloadValue::string("hello")}}, "hello"},
        {"empty content", {{"content", AnyCodable("")}}, Payload{{"text", PayloadValue::string("hello")}}, "hello"},
        {"text not filled", {}, Payload{{"text", PayloadValue::string("{{text}}")}}, "{{text}}"},
        {"empty text", {}, Payload{{"text", PayloadValue::string("")}, {"b", PayloadValue::number(1)}}, ""},
        {"entries", {}, Payload{{"a", PayloadValue::string("x")}, {"b", PayloadValue::number(2)}}, "a: x, b: 2"},
        {"empty payload", {}, Payload{}, "(empty)"},
        {"content not text", {{"content", AnyCodable(5)}}, Payload{}, "(empty)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnyCodable::Map config = c.config;
        config.insert("filePath", AnyCodable(path("out.txt")));
        const Payload out = run(config, c.input);
        EXPECT_EQ(read("out.txt"), c.written);
        EXPECT_EQ(out.data.value("filePath"), PayloadValue::file(path("out.txt")));
        EXPECT_EQ(out.data.value("fileSize"), PayloadValue::number(double(c.written.size())));
        EXPECT_EQ(out.data.value("written"), PayloadValue::boolean(true));
        EXPECT_TRUE(suppressed(path("out.txt")));
    }
}

TEST_F(WriteFile, AppendAndOverwrite)
{
    const QString file = write("log.txt", "a");
    ::chmod(QFile::encodeName(file).constData(), 0640);
    run({{"filePath", AnyCodable(file)}, {"content", AnyCodable("b")}, {"mode", AnyCodable("append")}});
    EXPECT_EQ(read(file), QByteArray("ab"));
    run({{"filePath", AnyCodable(path("new.txt"))}, {"content", AnyCodable("only")}, {"mode", AnyCodable("append")}});
    EXPECT_EQ(read("new.txt"), QByteArray("only"));
    // Only the exact word appends.
    run({{"filePath", AnyCodable(file)}, {"content", AnyCodable("c")}, {"mode", AnyCodable("Append")}});
    EXPECT_EQ(read(file), QByteArray("c"));
    struct stat info {};
    ::stat(QFile::encodeName(file).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u); // the replacement keeps the file's permissions
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden).size(), 2); // nothing left beside it
}

TEST_F(WriteFile, CreateDirectoriesIsABooleanSetting)
{
    run({{"filePath", AnyCodable(path("a/b/c.txt"))}, {"content", AnyCodable("x")}, {"createDirectories", AnyCodable("false")}});
    EXPECT_EQ(read("a/b/c.txt"), QByteArray("x"));
    const QString text = thrownText([&] {
        run({{"filePath", AnyCodable(path("d/e.txt"))}, {"content", AnyCodable("x")}, {"createDirectories", false}});
    });
    EXPECT_TRUE(text.startsWith("Could not write \"" + path("d/e.txt") + "\"")) << text.toStdString();
    EXPECT_FALSE(exists("d"));
}

TEST_F(WriteFile, TargetsAreFilledAndChecked)
{
    const Payload out = run({{"filePath", AnyCodable("{{filePath}}.txt")}, {"content", AnyCodable("x")}},
                            pathPayload(path("report")));
    EXPECT_EQ(read("report.txt"), QByteArray("x"));
    EXPECT_EQ(out.data.value("filePath"), PayloadValue::file(path("report.txt")));

    struct Case { AnyCodable::Map config; QString text; };
    const Case cases[] = {
        {{}, "Script failed (exit 1): No file path configured"},
        {{{"filePath", AnyCodable("{{nothing}}")}}, "Script failed (exit 1): No file path configured"},
        {{{"filePath", AnyCodable("/etc/cron.d/x")}},
         "Script failed (exit 1): Refused unsafe write path: Path is in a protected location: /etc/cron.d/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrownText([&] { run(c.config); }), c.text);
}

TEST_F(WriteFile, AppendsFromSeveralThreadsLoseNoByte)
{
    constexpr int kThreads = 8;
    constexpr int kAppends = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const QString line = QStringLiteral("thread %1 line\n").arg(t);
            for (int i = 0; i < kAppends; ++i)
                run({{"filePath", AnyCodable(path("shared.log"))}, {"content", AnyCodable(line)}, {"mode", AnyCodable("append")}});
        });
    }
    for (auto& thread : threads)
        thread.join();
    const QList<QByteArray> lines = read("shared.log").split('\n');
    EXPECT_EQ(lines.size(), kThreads * kAppends + 1);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(lines.count(QStringLiteral("thread %1 line").arg(t).toUtf8()), kAppends);
}

// A flow that writes into a folder its own file trigger watches sees only the
// file it wrote: whatever else the replacement puts in the folder on its way
// is hidden (a folder trigger skips hidden names) and recorded for the flow.
TEST_F(WriteFile, AReplacementShowsTheWatchedFolderNoOtherVisibleName)
{
    const QString file = write("watched.txt", "old");
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(::inotify_add_watch(watcher, QFile::encodeName(root).constData(),
                                  IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE),
              0);
    run({{"filePath", AnyCodable(file)}, {"content", AnyCodable("new")}});
    EXPECT_EQ(read(file), QByteArray("new"));

    QSet<QString> names;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t length; (length = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0)
                names.insert(QFile::decodeName(event->name));
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watcher);
    ASSERT_TRUE(names.contains("watched.txt"));
    for (const QString& name : names) {
        if (name == "watched.txt")
            continue;
        EXPECT_TRUE(name.startsWith('.')) << name.toStdString();
        EXPECT_TRUE(suppressed(path(name))) << name.toStdString();
    }
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"watched.txt"});
}

// A process that ends while Write File writes its draft (here: past its file
// size limit, mid-write) leaves the draft beside the file, noted in the data
// folder; the next start removes it, and the file keeps its old content. A
// write that ends leaves no note.
TEST_F(WriteFile, ADraftLeftByAProcessEndedMidWriteGoesAtTheNextStart)
{
    const QString notes = WriteDrafts::notesFolder();
    ASSERT_TRUE(makePrivateFolder(notes).isEmpty());
    const QString file = write("kept.txt", "old");
    run({{"filePath", AnyCodable(file)}, {"content", AnyCodable("done")}});
    EXPECT_TRUE(QDir(notes).isEmpty()) << "a write that ended leaves no note";
    write("kept.txt", "old");

    const QString big(1 << 20, QLatin1Char('x'));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        run({{"filePath", AnyCodable(file)}, {"content", AnyCodable(big)}});
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the writer ended mid-write";
    const auto beside = [&] { return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    ASSERT_EQ(beside().size(), 2) << "the draft is left beside the file";

    EXPECT_EQ(WriteDrafts::removeLeftovers(notes), 1);
    EXPECT_EQ(beside(), QStringList{"kept.txt"});
    EXPECT_EQ(read(file), QByteArray("old"));
    EXPECT_TRUE(QDir(notes).isEmpty());
}

// Only a noted Write File draft is removed: a note that names anything else
// (the user's file, a relative path, a folder) or a draft already gone removes
// nothing but itself.
TEST_F(WriteFile, OnlyNotedDraftsAreRemovedAtStart)
{
    const QString notes = root + "/notes";
    const QString draft = write(".kept.txt.ferrowisps-write-abc123", "draft");
    const QString userFile = write("kept.txt", "mine");
    QDir(root).mkdir(".folder.ferrowisps-write-1");
    struct Case { const char* name; QString noted; bool removed; };
    const Case cases[] = {
        {"a draft", draft, true},
        {"the user's file", userFile, false},
        {"a relative path", ".kept.txt.ferrowisps-write-abc123", false},
        {"a folder", root + "/.folder.ferrowisps-write-1", false},
        {"a draft already gone", root + "/.gone.ferrowisps-write-zz", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        { WriteDrafts::Note kept(c.noted, notes); }
        EXPECT_TRUE(QDir(notes).isEmpty()) << "a note goes with its write";
        // The process "ends" with the note in place: it goes only after the
        // next start's clean-up, which finds it.
        auto left = std::make_unique<WriteDrafts::Note>(c.noted, notes);
        EXPECT_EQ(WriteDrafts::removeLeftovers(notes), c.removed ? 1 : 0);
        EXPECT_TRUE(QDir(notes).isEmpty());
        left.reset();
    }
    EXPECT_FALSE(QFileInfo::exists(draft));
    EXPECT_EQ(read(userFile), QByteArray("mine"));
    EXPECT_TRUE(QFileInfo(root + "/.folder.ferrowisps-write-1").isDir());
}
