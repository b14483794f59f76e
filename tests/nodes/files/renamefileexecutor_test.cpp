#include "nodes/files/renamefileexecutor.h"
#include "nodes/files/renameoperation.h"
#include "nodes/files/filetestkit.h"

namespace {

struct RenameFile : FileFixture {
    RenameFileExecutor executor{0.5, suppressor};

    Payload run(const QString& source, const AnyCodable::Map& config, Payload input = {})
    {
        input.data.insert("filePath", PayloadValue::string(source));
        return outputPayload(executor.execute(fileNode("action.rename_file", config), input, context));
    }
};

AnyCodable steps(QList<RenameOperation> operations)
{
    return RenameOperation::configValue(operations);
}

} // namespace

TEST_F(RenameFile, NamesFromTheTemplateAndTheSteps)
{
    struct Case {
        const char* name;
        QString file;
        AnyCodable::Map config;
        QString expected;
    };
    const Payload input{{"date", PayloadValue::string("2024-03-05")}, {"fileName", PayloadValue::string("IMG_1.JPG")}};
    const Case cases[] = {
        {"template", "IMG_1.JPG", {{"newName", AnyCodable("{{date}}-{{fileName}}")}}, "2024-03-05-IMG_1.JPG"},
        {"folder dropped", "a.txt", {{"newName", AnyCodable("archive/new.txt")}}, "new.txt"},
        {"label dropped", "b.txt", {{"newName", AnyCodable("Filename: Report.pdf")}}, "Report.pdf"},
        {"colon replaced", "c.txt", {{"newName", AnyCodable("a:b.txt")}}, "a-b.txt"},
        {"quotes trimmed", "d.txt", {{"newName", AnyCodable("  \"quoted.txt\" ")}}, "quoted.txt"},
        {"steps on own name", "My Photo.JPG", {{"operations", steps({RenameOperation::make(RenameOperationKind::slugify)})}},
         "my-photo.JPG"},
        {"missing placeholder", "Other Photo.JPG",
         {{"newName", AnyCodable("{{nothing}}")}, {"operations", steps({RenameOperation::make(RenameOperationKind::slugify)})}},
         "other-photo.JPG"},
        {"steps on template", "e.txt",
         {{"newName", AnyCodable("Big Name.TXT")},
          {"operations", steps({RenameOperation::make(RenameOperationKind::extensionCase),
                                RenameOperation::make(RenameOperationKind::addDate, {{"placement", "start"}})})}},
         "2026-01-01-Big Name.txt"},
        {"dot without steps", "f.jpg", {{"newName", AnyCodable(".jpg")}}, ".jpg"},
        {"hidden source keeps its dot", ".env",
         {{"operations", steps({RenameOperation::make(RenameOperationKind::changeCase, {{"mode", "upper"}})})}}, ".ENV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = write(c.file, "12345");
        const Payload out = run(source, c.config, input);
        EXPECT_FALSE(exists(source));
        EXPECT_EQ(read(c.expected), QByteArray("12345"));
        EXPECT_EQ(out.data.value("renamed"), PayloadValue::boolean(true));
        EXPECT_EQ(out.data.value("filePath"), PayloadValue::file(path(c.expected)));
        EXPECT_EQ(out.data.value("destPath"), PayloadValue::file(path(c.expected)));
        EXPECT_EQ(out.data.value("sourcePath"), PayloadValue::string(source));
        EXPECT_EQ(out.data.value("fileName"), PayloadValue::string(c.expected));
        EXPECT_EQ(out.data.value("fileSize"), PayloadValue::number(5));
        EXPECT_TRUE(suppressed(source));
        EXPECT_TRUE(suppressed(path(c.expected)));
        QFile::remove(path(c.expected));
    }
}

TEST_F(RenameFile, RefusalsLeaveTheFileUntouched)
{
    const QString photo = write("photo.jpg", "p");
    const AnyCodable badPattern = steps({RenameOperation::make(RenameOperationKind::slugify),
                                         RenameOperation::make(RenameOperationKind::regexReplace, {{"pattern", "("}})});
    const AnyCodable truncateAll =
        steps({RenameOperation::make(RenameOperationKind::truncate, {{"count", "99"}})});
    struct Case { AnyCodable::Map config; QString text; };
    const Case cases[] = {
        {{{"newName", AnyCodable("x")}, {"operations", badPattern}},
         "Script failed (exit 1): Operation 2 (Regex Replace): invalid regex pattern \"(\""},
        {{{"operations", truncateAll}},
         QString::fromUtf8("Script failed (exit 1): Rename operations produced \".jpg\" \u2014 a name starting with a dot is "
                           "hidden in the file manager. Adjust the operations so a visible base name remains.")},
        {{}, "Script failed (exit 1): No new file name configured"},
        {{{"newName", AnyCodable("{{nothing}}")}}, "Script failed (exit 1): No new file name configured"},
        {{{"newName", AnyCodable(".")}}, "Script failed (exit 1): No new file name configured"},
        {{{"newName", AnyCodable("..")}},
         "Script failed (exit 1): Refused unsafe rename target: Path contains '..' traversal which is not allowed: "
             + root + "/.."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrownText([&] { run(photo, c.config); }), c.text);
    EXPECT_EQ(read("photo.jpg"), QByteArray("p"));
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"photo.jpg"});

    EXPECT_EQ(thrownText([&] { run("", {}); }),
              "Script failed (exit 1): No source file path in payload (expected 'filePath')");
    EXPECT_TRUE(thrownText([&] { run("~/.ssh/config", {{"newName", AnyCodable("x")}}); })
                    .endsWith("(a temporary working copy you can rename)."));
}

TEST_F(RenameFile, SameNameAndCollisions)
{
    const QString a = write("a.txt", "A");
    const Payload same = run(a, {{"newName", AnyCodable("a.txt")}});
    EXPECT_EQ(same.data.value("renamed"), PayloadValue::boolean(false));
    EXPECT_EQ(same.data.value("note"), PayloadValue::string("New name matches the current name; nothing to do."));
    EXPECT_EQ(same.data.value("filePath"), PayloadValue::file(a));
    EXPECT_EQ(same.data.value("fileSize"), PayloadValue::number(1));
    EXPECT_FALSE(suppressed(a));

    write("b.txt", "B");
    const Payload numbered = run(a, {{"newName", AnyCodable("b.txt")}});
    EXPECT_EQ(numbered.data.value("fileName"), PayloadValue::string("b-1.txt"));
    EXPECT_EQ(read("b-1.txt"), QByteArray("A"));
    EXPECT_EQ(read("b.txt"), QByteArray("B"));

    const Payload replaced = run(path("b-1.txt"), {{"newName", AnyCodable("b.txt")}, {"overwrite", true}});
    EXPECT_EQ(replaced.data.value("fileName"), PayloadValue::string("b.txt"));
    EXPECT_EQ(read("b.txt"), QByteArray("A"));
    EXPECT_FALSE(exists("b-1.txt"));

    // Only the letter case differs: a different name on this file system.
    const Payload cased = run(path("b.txt"), {{"newName", AnyCodable("B.txt")}});
    EXPECT_EQ(cased.data.value("renamed"), PayloadValue::boolean(true));
    EXPECT_EQ(read("B.txt"), QByteArray("A"));
}

TEST_F(RenameFile, ALinkIsRenamedAsTheLink)
{
    const QString target = write("target.txt", "keep");
    ASSERT_TRUE(QFile::link(target, path("link.txt")));
    run(path("link.txt"), {{"newName", AnyCodable("renamed-link.txt")}});
    EXPECT_TRUE(QFileInfo(path("renamed-link.txt")).isSymLink());
    EXPECT_EQ(read("target.txt"), QByteArray("keep"));
}

TEST_F(RenameFile, ASourceThatNeverArrivesIsANoOp)
{
    const QString missing = path("missing.txt");
    const Payload out = runAdvancing([&] { return run(missing, {}); });
    EXPECT_EQ(clock.totalSleeps(), 5);
    EXPECT_EQ(out.data.value("renamed"), PayloadValue::boolean(false));
    EXPECT_EQ(out.data.value("note"), PayloadValue::string("Source file no longer exists at " + missing
                                                           + "; treating as no-op (file was likely already moved or deleted)."));
}
