#include "app/appdelegate.h"

#include "catalog/builtinnodetypes.h"
#include "model/workflow.h"
#include "store/workflowexporter.h"
#include "ui/library/flowimportdesk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray flowFile(const QString& name, const QStringList& typeIDs)
{
    Workflow flow(QUuid::createUuid(), name);
    double x = 0;
    for (const QString& type : typeIDs)
        flow.addNode(type, QPointF(x += 100, 0));
    return WorkflowExporter().exportData(flow).value();
}

struct OpenFixture : ::testing::Test {
    QTemporaryDir dir;
    FlowImportDesk imports;
    AppDelegate delegate{imports};
    // A library screen at the desk, recording the flow names of each hand-over.
    QWidget library;
    QList<QStringList> posted;
    QList<QString> asked;

    void SetUp() override
    {
        ensureBuiltInNodeTypesRegistered();
        imports.join(library, [this](const QList<WorkflowSnapshot>& flows) {
            QStringList names;
            for (const WorkflowSnapshot& flow : flows)
                names << flow.name;
            posted << names;
        });
    }
    void TearDown() override { imports.leave(library); }
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    void answer(bool open)
    {
        delegate.setConfirmOpen([this, open](const QString& fileName, const QStringList& lines) {
            asked << fileName + ": " + lines.join(" | ");
            return open;
        });
    }
};

TEST_F(OpenFixture, OnlyFlowFilesAreTakenAndEachBadFileAlone)
{
    answer(true);
    const QString plain = write("plain.ferrowisp", flowFile("Plain", {"trigger.schedule"}));
    const QString text = write("notes.txt", flowFile("Text", {}));
    const QString capital = write("upper.FERROWISP", flowFile("Upper", {}));
    const QString broken = write("broken.ferrowisp", "{not json");
    // A folder with the flow-file name cannot be read as a file (unlike a
    // file without read permission, which root reads anyway).
    const QString unreadable = dir.filePath("folder.ferrowisp");
    ASSERT_TRUE(QDir().mkpath(unreadable));
    const QString bundle = write(
        "bundle.ferrowisp",
        "{\"kind\":\"ferrowisps.bundle\",\"version\":1,\"flows\":[" + flowFile("One", {}) + "," + flowFile("Two", {}) + ","
            + flowFile("Three", {}) + "]}");

    // A pipe is not waited on, and a device that never ends is not read.
    const QString pipe = dir.filePath("pipe.ferrowisp");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString endless = dir.filePath("endless.ferrowisp");
    ASSERT_TRUE(QFile::link("/dev/zero", endless));

    const int handed = delegate.openFlowFiles({text, plain, capital, broken, unreadable, pipe, endless,
                                               dir.filePath("missing.ferrowisp"), bundle});
    EXPECT_EQ(handed, 2);
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[0], QStringList{"Plain"});
    EXPECT_EQ(posted[1], (QStringList{"One", "Two", "Three"}));
    EXPECT_TRUE(asked.isEmpty()) << "no risky node, no question";
}

TEST_F(OpenFixture, RiskyFlowsAreAlwaysConfirmed)
{
    const QString risky = write("risky.ferrowisp", flowFile("Cleaner", {"trigger.schedule", "action.delete_file",
                                                                        "action.delete_file", "action.script"}));
    answer(false);
    EXPECT_EQ(delegate.openFlowFiles({risky}), 0);
    EXPECT_TRUE(posted.isEmpty());
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith("risky.ferrowisp: ")) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].contains(QString("2 \u00D7 "))) << asked[0].toStdString();

    answer(true);
    EXPECT_EQ(delegate.openFlowFiles({risky}), 1);
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0], QStringList{"Cleaner"});
}

// More than a handful of flows in one file are taken in only once the user
// agrees; a handful go in without a question.
TEST_F(OpenFixture, ManyFlowsAreConfirmedFirst)
{
    const auto bundleOf = [&](int count) {
        QByteArray flows;
        for (int i = 0; i < count; ++i)
            flows += (i ? "," : "") + flowFile(QStringLiteral("F%1").arg(i), {});
        return write(QStringLiteral("bundle-%1.ferrowisp").arg(count),
                     "{\"kind\":\"ferrowisps.bundle\",\"version\":1,\"flows\":[" + flows + "]}");
    };
    QStringList questions;
    bool agree = false;
    delegate.setConfirmMany([&](const QString& fileName, qsizetype count) {
        questions << fileName + ": " + QString::number(count);
        return agree;
    });
    EXPECT_EQ(delegate.openFlowFiles({bundleOf(5)}), 1);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(delegate.openFlowFiles({bundleOf(6)}), 0);
    EXPECT_EQ(questions, QStringList{"bundle-6.ferrowisp: 6"});
    agree = true;
    EXPECT_EQ(delegate.openFlowFiles({bundleOf(6)}), 1);
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[1].size(), 6);
}

}  // namespace
