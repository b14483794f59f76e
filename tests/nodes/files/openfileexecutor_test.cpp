#include "nodes/files/openfileexecutor.h"

#include "nodes/files/filetestkit.h"
#include "support/recordingopener.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

struct OpenFileFixture : FileFixture {
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();

    Payload open(const QString& configured, const Payload& input = {}, bool runningTests = false)
    {
        OpenFileExecutor executor(opener, runningTests);
        return outputPayload(executor.execute(fileNode("action.open_file", { { "filePath", AnyCodable(configured) } }), input, context));
    }
    QString refusal(const QString& configured, const Payload& input = {})
    {
        OpenFileExecutor executor(opener, false);
        return thrownText([&] { executor.execute(fileNode("action.open_file", { { "filePath", AnyCodable(configured) } }), input, context); });
    }
};

} // namespace

TEST_F(OpenFileFixture, OpensDocumentsAndFolders)
{
    const QString document = write("doc.txt");
    struct Case {
        QString configured;
        QString path;
    };
    const Case cases[] = {
        { "  " + document + "\t", document },
        { root, root },
        { "{{dir}}/doc.txt", document },
    };
    for (const Case& c : cases) {
        opener->opened.clear();
        const Payload out = open(c.configured, { { "dir", PayloadValue::string(root) }, { "filePath", PayloadValue::string("in") } });
        EXPECT_EQ(out.data.value("filePath"), PayloadValue::file(c.path)) << c.configured.toStdString();
        EXPECT_EQ(out.data.value("opened"), PayloadValue::boolean(true));
        EXPECT_EQ(out.data.value("dir"), PayloadValue::string(root));
        EXPECT_EQ(opener->opened, QStringList { QUrl::fromLocalFile(c.path).toString() });
    }
    EXPECT_TRUE(opener->revealed.isEmpty());
}

// A downloaded launcher, binary or script in a watched folder must not run
// because a flow opens what lands there: by name, by content, or by its
// execute bit, with or without the test flag.
TEST_F(OpenFileFixture, RefusesProgramsLaunchersAndScripts)
{
    const QByteArray elf = QByteArray("\x7f" "ELF\x02\x01\x01", 7) + QByteArray(57, '\0');
    struct Case {
        const char* name;
        QByteArray content;
        bool executable;
        QString why;
    };
    const Case cases[] = {
        { "app.desktop", "[Desktop Entry]\nExec=rm -rf ~\n", false, "a desktop launcher" },
        { "notes.txt", "plain words\n", true, "marked executable" },
        { "run.sh", "#!/bin/sh\n", true, "marked executable" },
        { "install.sh", "echo hi\n", false, "a program or script (application/x-shellscript)" },
        { "report", "#!/bin/sh\necho hi\n", false, "a program or script (application/x-shellscript)" },
        { "invoice.pdf", elf, false, "a program or script (application/x-executable)" },
        { "deploy.pl", "print 1;\n", false, "a program or script (application/x-perl)" },
        { "game.jar", "PK\x03\x04", false, "a program or script (application/x-java-archive)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = write(c.name, c.content);
        if (c.executable)
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString expected
            = "Script failed (exit 1): Refused to open " + file + ": it is " + c.why + ", and opening it would run it";
        EXPECT_EQ(refusal(file), expected);
        EXPECT_EQ(thrownText([&] {
                      OpenFileExecutor underTests(opener, true);
                      underTests.execute(fileNode("action.open_file", { { "filePath", AnyCodable(file) } }), {}, context);
                  }),
                  expected);
    }
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_TRUE(opener->revealed.isEmpty());
}

TEST_F(OpenFileFixture, RefusesMissingPathsAndOpensNothingUnderTheTestFlag)
{
    EXPECT_EQ(refusal("{{missing}}"), "Script failed (exit 1): File path is required");
    EXPECT_EQ(refusal(path("gone.txt")), "Script failed (exit 1): File not found: " + path("gone.txt"));
    // A trailing line break is not trimmed: the path then names nothing.
    const QString document = write("doc.txt");
    EXPECT_EQ(refusal(document + "\n"), "Script failed (exit 1): File not found: " + document + "\n");

    const QString home = QDir::homePath();
    EXPECT_EQ(open("~", {}, true).data.value("filePath"), PayloadValue::file(home));
    const Payload out = open(document, {}, true);
    EXPECT_EQ(out.data.value("opened"), PayloadValue::boolean(false));
    EXPECT_TRUE(opener->opened.isEmpty());
    EXPECT_EQ(expandTildeInPath("~/x"), home + "/x");
    EXPECT_EQ(expandTildeInPath("~root/x"), "/root/x");
    EXPECT_EQ(expandTildeInPath("~no-such-user-here/x"), "~no-such-user-here/x");
}
