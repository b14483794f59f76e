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

TEST_F(OpenFileFixture, OpensFilesAndFoldersAndShowsProgramsInstead)
{
    const QString document = write("doc.txt");
    const QString launcher = write("app.desktop", "[Desktop Entry]\nExec=rm -rf ~\n");
    const QString program = write("run.sh", "#!/bin/sh\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    struct Case {
        QString configured;
        QString path;
        bool revealed;
    };
    const Case cases[] = {
        { "  " + document + "\t", document, false },
        { root, root, false },
        { "{{dir}}/doc.txt", document, false },
        { launcher, launcher, true },
        { program, program, true },
    };
    for (const Case& c : cases) {
        opener->opened.clear();
        opener->revealed.clear();
        opener->answer = !c.revealed;  // the answer is passed on either way
        const Payload out = open(c.configured, { { "dir", PayloadValue::string(root) }, { "filePath", PayloadValue::string("in") } });
        EXPECT_EQ(out.data.value("filePath"), PayloadValue::file(c.path)) << c.configured.toStdString();
        EXPECT_EQ(out.data.value("opened"), PayloadValue::boolean(!c.revealed));
        EXPECT_EQ(out.data.value("dir"), PayloadValue::string(root));
        EXPECT_EQ(opener->opened, c.revealed ? QStringList() : QStringList { QUrl::fromLocalFile(c.path).toString() });
        EXPECT_EQ(opener->revealed, c.revealed ? QStringList { c.path } : QStringList());
    }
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
