#include "nodes/files/deletefileexecutor.h"
#include "nodes/files/filetestkit.h"
#include "nodes/files/movefileexecutor.h"
#include "nodes/files/movetotrashexecutor.h"
#include "nodes/files/renamefileexecutor.h"
#include "nodes/files/writefileexecutor.h"

namespace {

// Private home and data folders, so the trash is the test's own.
struct OwnChanges : FileFixture {
    ScopedEnvironment environment{{"HOME", root}, {"XDG_DATA_HOME", root}, {"XDG_CONFIG_HOME", root + "/config"}};
    MoveFileExecutor move{0.5, suppressor};
    RenameFileExecutor rename{0.5, suppressor};
    DeleteFileExecutor remove{suppressor};
    MoveToTrashExecutor trash{suppressor};
    WriteFileExecutor writer{suppressor};

    void append(const QString& full, const QByteArray& bytes)
    {
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::Append)) << full.toStdString();
        file.write(bytes);
    }
};

} // namespace

// The flow's own file operation is suppressed for its file triggers; what
// comes to the same path from outside afterwards (a new file of the name, an
// append by another program) is an event of its own, neither suppressed nor
// taken for the flow's write.
TEST_F(OwnChanges, OnlyTheOperationsOwnEventsAreSuppressed)
{
    struct Case {
        const char* name;
        const char* watched;   // relative; the operation's path that a trigger watches
        std::function<void(const QString& watched)> operate;
        bool newFileAfter;     // outside: a new file of the name; otherwise an append
    };
    const auto filePath = [](const QString& path) { return pathPayload(path); };
    const Case cases[] = {
        { "Move File takes scan.pdf", "move/scan.pdf",
          [&](const QString& w) { move.execute(fileNode("action.move_file", {{"destination", AnyCodable(path("moved"))}}), filePath(w), context); },
          true },
        { "Rename File renames scan.pdf", "rename/scan.pdf",
          [&](const QString& w) { rename.execute(fileNode("action.rename_file", {{"newName", AnyCodable("done.pdf")}}), filePath(w), context); },
          true },
        { "Delete File deletes scan.pdf", "delete/scan.pdf",
          [&](const QString& w) { remove.execute(fileNode("action.delete_file", {}), filePath(w), context); },
          true },
        { "Move to Trash trashes scan.pdf", "trash/scan.pdf",
          [&](const QString& w) { trash.execute(fileNode("action.move_trash", {}), filePath(w), context); },
          true },
        { "Move File lands scan.pdf, another program appends to it", "landed/scan.pdf",
          [&](const QString& w) { move.execute(fileNode("action.move_file", {{"destination", AnyCodable(w)}}), filePath(write("from/scan.pdf")), context); },
          false },
        { "Write File writes log.txt, another program appends to it", "write/log.txt",
          [&](const QString& w) { writer.execute(fileNode("action.write_file", {{"filePath", AnyCodable(w)}, {"mode", AnyCodable("append")}}), {}, context); },
          false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString watched = write(QString::fromLatin1(c.watched), "first");
        c.operate(watched);
        EXPECT_EQ(suppressor.judge(flow, watched), (SelfEventSuppressor::Verdict{true, true, {flow}})) << "the operation's own event";

        clock.advance(3);
        if (c.newFileAfter)
            write(QString::fromLatin1(c.watched), "second");
        else
            append(watched, "more");
        EXPECT_EQ(suppressor.judge(flow, watched), (SelfEventSuppressor::Verdict{false, false})) << "the outside change";
    }
}

// What a called flow writes is suppressed for that flow's own triggers and
// counts as written by the flow at the top of the call chain, whose trigger
// still hears it (so that a loop through the call is noticed).
TEST_F(OwnChanges, ACalledFlowsWritesAreTheTopFlowsForTheLoopRule)
{
    const QUuid caller = QUuid::createUuid();
    TestRunContext called{clock, flow};
    called.setCallStack(SubflowCallStack{{caller, flow}});
    const QString written = path("inbox/new-1.txt");
    writer.execute(fileNode("action.write_file", {{"filePath", AnyCodable(written)}}), {}, called);
    EXPECT_EQ(suppressor.judge(flow, written), (SelfEventSuppressor::Verdict{true, true, {caller}}));
    EXPECT_EQ(suppressor.judge(caller, written), (SelfEventSuppressor::Verdict{false, true, {caller}}));
    clock.advance(60);
    EXPECT_EQ(suppressor.judge(caller, written), (SelfEventSuppressor::Verdict{false, true, {caller}})) << "remembered past the window";
    append(written, "outside");
    EXPECT_EQ(suppressor.judge(caller, written), (SelfEventSuppressor::Verdict{false, false}));
}
