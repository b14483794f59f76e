#include "nodes/files/movefileexecutor.h"
#include "nodes/files/filetestkit.h"
#include "nodes/files/fileoperations.h"
#include "platform/filenames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct MoveFile : FileFixture {
    MoveFileExecutor executor{0.5, suppressor};

    Payload run(const QString& source, const AnyCodable::Map& config, ExecutionContext& ctx)
    {
        return outputPayload(executor.execute(fileNode("action.move_file", config), pathPayload(source), ctx));
    }
    Payload run(const QString& source, const AnyCodable::Map& config) { return run(source, config, context); }
};

} // namespace

TEST_F(MoveFile, MovesAndCopiesToFoldersNewPathsAndTakenNames)
{
    struct Case {
        const char* name;
        QStringList existing;         // files made before the run (relative)
        AnyCodable::Map config;
        QString expected;             // where the item lands (relative)
        bool sourceStays;
        QByteArray oldContentAt;      // a file that must still hold "old", if any
    };
    const auto cfg = [](const char* destination, std::initializer_list<std::pair<const char*, AnyCodable>> more = {}) {
        AnyCodable::Map map{{QStringLiteral("destination"), AnyCodable(destination)}};
        for (const auto& [key, value] : more)
            map.insert(QString::fromLatin1(key), value);
        return map;
    };
    const Case cases[] = {
        {"into-folder", {"dest/keep.txt"}, cfg("DIR/dest"), "dest/report.pdf", false, {}},
        {"new-full-path", {}, cfg("DIR/new/sub/renamed.pdf"), "new/sub/renamed.pdf", false, {}},
        {"copy-mode", {}, cfg("DIR/copy.pdf", {{"mode", "copy"}}), "copy.pdf", true, {}},
        {"Copy-is-a-move", {}, cfg("DIR/c.pdf", {{"mode", "Copy"}}), "c.pdf", false, {}},
        {"overwrite-default", {"taken.pdf"}, cfg("DIR/taken.pdf"), "taken.pdf", false, {}},
        {"numbered", {"dest2/report.pdf", "dest2/report-1.pdf"}, cfg("DIR/dest2", {{"overwrite", false}}),
         "dest2/report-2.pdf", false, "dest2/report.pdf"},
        {"overwrite-as-text-counts-as-missing", {"t2.pdf"}, cfg("DIR/t2.pdf", {{"overwrite", "false"}}), "t2.pdf", false, {}},
        {"template", {}, cfg("{{folder}}/{{fileName}}"), "tpl/report.pdf", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir(root + "/case-XXXXXX");
        const QString dir = caseDir.path();
        for (const QString& existing : c.existing) {
            QDir().mkpath(QFileInfo(dir + "/" + existing).path());
            QFile file(dir + "/" + existing);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        QDir().mkpath(dir + "/tpl");
        const QString source = dir + "/report.pdf";
        {
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("new!");
        }
        AnyCodable::Map config = c.config;
        config.insert("destination", config.value("destination").stringValue()->replace("DIR", dir));
        Payload input = pathPayload(source);
        input.data.insert("folder", PayloadValue::string(dir + "/tpl"));
        input.data.insert("fileName", PayloadValue::string("report.pdf"));
        const Payload out = outputPayload(executor.execute(fileNode("action.move_file", config), input, context));
        const QString landed = dir + "/" + c.expected;
        EXPECT_EQ(read(landed), QByteArray("new!"));
        EXPECT_EQ(exists(source), c.sourceStays);
        EXPECT_EQ(out.data.value("moved"), PayloadValue::boolean(true));
        EXPECT_EQ(out.data.value("filePath"), PayloadValue::file(landed));
        EXPECT_EQ(out.data.value("destPath"), PayloadValue::file(landed));
        EXPECT_EQ(out.data.value("sourcePath"), PayloadValue::string(source));
        EXPECT_EQ(out.data.value("fileName"), PayloadValue::string(QFileInfo(landed).fileName()));
        EXPECT_EQ(out.data.value("fileSize"), PayloadValue::number(4));
        EXPECT_FALSE(out.data.contains("note"));
        if (!c.oldContentAt.isEmpty()) {
            EXPECT_EQ(read(dir + "/" + c.oldContentAt), QByteArray("old"));
        }
        // A copy leaves the source alone, so only the copy is recorded.
        EXPECT_TRUE(suppressed(landed));
        EXPECT_EQ(suppressed(source), !c.sourceStays);
    }
}

// A destination written as a folder ("sorted/") is one, made when missing:
// every file lands in it under its own name, none replaces another.
TEST_F(MoveFile, ADestinationEndingInASlashIsAFolderMadeWhenMissing)
{
    struct Case {
        const char* name;
        QString destination; // "DIR" is the case's folder
        const char* mode;
        QString folder;      // where the files land (relative to DIR)
    };
    const Case cases[] = {
        {"a missing folder", "DIR/sorted/", "move", "sorted"},
        {"missing folders, copied", "DIR/a/b/", "copy", "a/b"},
        {"an existing folder", "DIR/there/", "move", "there"},
        {"by placeholders, as a sorter writes it", "{{directory}}/{{fileExtension}}/", "move", "txt"},
        {"quoted and padded", " \"DIR/quoted/\" ", "move", "quoted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir caseDir(root + "/case-XXXXXX");
        const QString dir = caseDir.path();
        QDir().mkpath(dir + "/there");
        QString destination = c.destination;
        destination.replace("DIR", dir);
        for (int i = 0; i < 5; ++i) {
            const QString source = dir + QStringLiteral("/file-%1.txt").arg(i);
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray::number(i));
            file.close();
            Payload input = pathPayload(source);
            input.data.insert("directory", PayloadValue::string(dir));
            input.data.insert("fileExtension", PayloadValue::string("txt"));
            const AnyCodable::Map config{{"destination", AnyCodable(destination)}, {"mode", AnyCodable(c.mode)}};
            const Payload out = outputPayload(executor.execute(fileNode("action.move_file", config), input, context));
            const QString landed = dir + u'/' + c.folder + QStringLiteral("/file-%1.txt").arg(i);
            EXPECT_EQ(out.data.value("filePath"), PayloadValue::file(landed));
        }
        EXPECT_TRUE(QFileInfo(dir + u'/' + c.folder).isDir());
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(read(dir + u'/' + c.folder + QStringLiteral("/file-%1.txt").arg(i)), QByteArray::number(i));
    }
}

// The folders a move makes are its own changes: their events (inside a
// watched folder, where a sorter makes them) are the flow's and fire
// nothing; folders that were there already are not its changes.
TEST_F(MoveFile, TheFoldersItMakesAreItsOwnChanges)
{
    const QString source = write("inbox/scan.pdf");
    const AnyCodable::Map config{{"destination", AnyCodable(path("inbox/pdf/2026/"))}};
    run(source, config);
    EXPECT_TRUE(exists("inbox/pdf/2026/scan.pdf"));
    EXPECT_TRUE(suppressed(path("inbox/pdf")));
    EXPECT_TRUE(suppressed(path("inbox/pdf/2026")));
    EXPECT_TRUE(suppressed(path("inbox/pdf/2026/scan.pdf")));
    EXPECT_FALSE(suppressed(path("inbox"))) << "a folder that was there already";

    // A second file into the folders, now there, makes none of them.
    clock.advance(SelfEventSuppressor::ownChangeSeconds + 1);
    run(write("inbox/other.pdf"), config);
    EXPECT_TRUE(suppressed(path("inbox/pdf/2026/other.pdf")));
    EXPECT_FALSE(suppressed(path("inbox/pdf")));
}

TEST_F(MoveFile, TheSamePlaceReachedAnotherWayIsLeftAlone)
{
    const QString precomposed = QString::fromUtf8("Caf\u00e9.txt");
    const QString decomposed = QStringLiteral("Cafe\u0301.txt");
    const QString source = write(precomposed, "data");
    QDir().mkpath(path("real"));
    const QString inReal = write("real/in.txt", "data");
    ASSERT_TRUE(QFile::link(path("real"), path("linked")));
    struct Case { QString source; QString destination; };
    const Case cases[] = {
        {source, path(decomposed)},          // another normalisation
        {inReal, path("linked/in.txt")},     // through a link to the folder
        {inReal, path("linked")},            // the folder it already lies in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination.toStdString());
        const Payload out = run(c.source, {{"destination", AnyCodable(c.destination)}});
        EXPECT_EQ(out.data.value("moved"), PayloadValue::boolean(false));
        EXPECT_EQ(out.data.value("note"), PayloadValue::string("Source is already at the destination; nothing to do."));
        EXPECT_EQ(out.data.value("fileSize"), PayloadValue::number(4));
        EXPECT_EQ(read(c.source), QByteArray("data"));
        EXPECT_FALSE(suppressed(c.source));
    }
    EXPECT_EQ(QDir(root).entryList(QDir::Files).size(), 1);
}

TEST_F(MoveFile, WaitsForASourceThatIsStillArriving)
{
    const QString source = path("late.txt");
    const Payload out = runAdvancing([&] { return run(source, {{"destination", AnyCodable(path("done.txt"))}}); },
                                     [&](int wait) {
                                         if (wait == 2) // created 1.2 s in: found after the third wait
                                             write("late.txt");
                                     });
    EXPECT_EQ(out.data.value("moved"), PayloadValue::boolean(true));
    EXPECT_TRUE(exists("done.txt"));
    EXPECT_EQ(clock.totalSleeps(), 3);
}

TEST_F(MoveFile, ASourceThatNeverArrivesIsANoOpEvenWithoutDestination)
{
    const QString source = path("never.txt");
    const Payload out = runAdvancing([&] { return run(source, {}); });
    EXPECT_EQ(clock.totalSleeps(), 5);
    EXPECT_EQ(out.data.value("moved"), PayloadValue::boolean(false));
    EXPECT_EQ(out.data.value("note"), PayloadValue::string("Source file no longer exists at " + source
                                                           + "; treating as no-op (file was likely already moved or deleted)."));
    EXPECT_EQ(out.data.value("sourcePath"), PayloadValue::string(source));
    EXPECT_FALSE(out.data.contains("destPath"));
    EXPECT_EQ(out.data.value("filePath"), PayloadValue::string(source)); // the input's, untouched
}

TEST_F(MoveFile, AStoppedRunEndsTheWaitsAtOnce)
{
    context.cancel();
    const Payload out = run(path("never.txt"), {});
    EXPECT_EQ(out.data.value("moved"), PayloadValue::boolean(false));
}

TEST_F(MoveFile, Refusals)
{
    const QString source = write("a.txt");
    struct Case { Payload input; AnyCodable::Map config; QString text; };
    const Case cases[] = {
        {Payload{}, {}, "Script failed (exit 1): No source file path in payload (expected 'filePath')"},
        {pathPayload("~/.ssh/id_rsa"), {},
         "Script failed (exit 1): This source is in a protected location and can't be used directly. If it came from a "
         "Photo Added node, connect this action to that node's filePath output (a temporary working copy you can move)."},
        {pathPayload(source), {}, "Script failed (exit 1): No destination path configured"},
        {pathPayload(source), {{"destination", AnyCodable(true)}}, "Script failed (exit 1): No destination path configured"},
        {pathPayload(source), {{"destination", AnyCodable("{{nothing}}")}}, "Script failed (exit 1): No destination path configured"},
        {pathPayload(source), {{"destination", AnyCodable("/etc/a.txt")}},
         "Script failed (exit 1): Refused unsafe move destination: Path is in a protected location: /etc/a.txt"},
        {pathPayload(source), {{"destination", AnyCodable(root + "/x/../y")}},
         "Script failed (exit 1): Refused unsafe move destination: Path contains '..' traversal which is not allowed: "
             + root + "/x/../y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(thrownText([&] { executor.execute(fileNode("action.move_file", c.config), c.input, context); }), c.text);
    }
    EXPECT_TRUE(exists(source));
}

TEST_F(MoveFile, ALinkIsMovedAsTheLinkAndCheckedWhereItLeads)
{
    const QString target = write("target.txt", "keep");
    ASSERT_TRUE(QFile::link(target, path("link.txt")));
    const Payload out = run(path("link.txt"), {{"destination", AnyCodable(path("moved.txt"))}});
    EXPECT_EQ(out.data.value("moved"), PayloadValue::boolean(true));
    EXPECT_TRUE(QFileInfo(path("moved.txt")).isSymLink());
    EXPECT_EQ(read("target.txt"), QByteArray("keep"));
    EXPECT_EQ(out.data.value("sourcePath"), PayloadValue::string(path("link.txt")));

    ASSERT_TRUE(QFile::link("/etc/hostname", path("to-etc")));
    EXPECT_TRUE(thrownText([&] { run(path("to-etc"), {{"destination", AnyCodable(path("x"))}}); })
                    .contains("protected location"));
    EXPECT_TRUE(QFileInfo(path("to-etc")).isSymLink());
}

TEST_F(MoveFile, ARunWithoutAFlowRecordsNothing)
{
    const QString source = write("a.txt");
    const Payload out = run(source, {{"destination", AnyCodable(path("b.txt"))}}, flowless);
    EXPECT_EQ(out.data.value("moved"), PayloadValue::boolean(true));
    EXPECT_FALSE(suppressor.shouldSuppress(QUuid(), path("b.txt")));
    EXPECT_FALSE(suppressed(path("b.txt")));
}

TEST_F(MoveFile, KeepsTheInputKeysItDoesNotSet)
{
    const QString source = write("a.txt");
    Payload input = pathPayload(source);
    input.data.insert("other", PayloadValue::number(7));
    const Payload out = outputPayload(executor.execute(
        fileNode("action.move_file", {{"destination", AnyCodable(path("b.txt"))}}), input, context));
    EXPECT_EQ(out.data.value("other"), PayloadValue::number(7));
}

// A name that is not UTF-8 (made under a Latin-1 locale) comes from the
// watcher as decodeFileName gives it; the move reaches the very file.
TEST_F(MoveFile, ANameThatIsNotUtf8IsMovedByItsOwnBytes)
{
    const QByteArray folderBytes = encodeFileName(root) + "/d\xe9j\xe0";
    const QByteArray nameBytes = "caf\xe9 \xff.txt";
    ASSERT_EQ(::mkdir(folderBytes.constData(), 0755), 0);
    const int fd = ::open((folderBytes + '/' + nameBytes).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "data", 4), 4);
    ::close(fd);
    QDir().mkpath(path("sorted"));

    const QString source = decodeFileName(folderBytes + '/' + nameBytes);
    ASSERT_EQ(encodeFileName(source), folderBytes + '/' + nameBytes);
    ASSERT_TRUE(fileops::exists(source));
    const auto resolved = SafePathResolver::resolveItem(source);
    ASSERT_TRUE(resolved.has_value());
    ASSERT_EQ(encodeFileName(resolved->itemPath), folderBytes + '/' + nameBytes);
    const Payload out = run(source, {{"destination", AnyCodable(path("sorted"))}});
    EXPECT_EQ(out.data.value("moved"), PayloadValue::boolean(true));
    EXPECT_EQ(clock.totalSleeps(), 0) << "found at once";
    struct stat info {};
    EXPECT_NE(::lstat((folderBytes + '/' + nameBytes).constData(), &info), 0);
    const QByteArray landed = encodeFileName(root) + "/sorted/" + nameBytes;
    ASSERT_EQ(::lstat(landed.constData(), &info), 0);
    EXPECT_EQ(info.st_size, 4);
    EXPECT_EQ(out.data.value("filePath"), PayloadValue::file(decodeFileName(landed)));
    // The scratch folder's own clean-up reads names as text.
    ::unlink(landed.constData());
    ::rmdir(folderBytes.constData());
}
