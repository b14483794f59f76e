#include "ui/runs-model/liveterminallog.h"

#include "support/manualtimeoutscheduler.h"
#include "support/signalcounter.h"

#include <gtest/gtest.h>

namespace {

LogLine line(const QString& text)
{
    return {"10:00:00.000", "node", QColor(), LogLine::LogLevel::Info, text};
}

struct Fixture {
    ManualTimeoutScheduler scheduler;
    LiveTerminalLog log{scheduler};

    void pass(double seconds = LiveTerminalLog::kTickSeconds) { scheduler.advance(seconds); }
    QString shown(int row) const { return log.displayLine(row).revealedText; }
};

}  // namespace

TEST(LiveTerminalLog, TypesOutFourCharactersAPassAndSettles)
{
    Fixture f;
    SignalCounter revealed(&f.log, &LiveTerminalLog::rowsRevealed);
    f.log.append(line("0123456789"));
    EXPECT_TRUE(f.log.isStreaming());
    EXPECT_EQ(f.shown(0), "");
    EXPECT_EQ(f.log.displayLine(0).fullText, "0123456789");

    f.pass(0);   // the first pass runs at once
    EXPECT_EQ(f.shown(0), "0123");
    f.pass();
    EXPECT_EQ(f.shown(0), "01234567");
    EXPECT_EQ(f.log.streamingLines().size(), 1);
    f.pass();
    EXPECT_EQ(f.shown(0), "0123456789");
    EXPECT_EQ(f.log.lines().size(), 1) << "settles in the pass that completes it";
    EXPECT_TRUE(f.log.streamingLines().isEmpty());
    EXPECT_TRUE(f.log.isStreaming());
    f.pass();
    EXPECT_FALSE(f.log.isStreaming()) << "the pass after the last completion ends the task";
    EXPECT_EQ(f.scheduler.pendingCount(), 0);
    EXPECT_EQ(revealed.count(), 3);

    // The log takes lines after it went idle.
    f.log.append(line("ab"));
    EXPECT_TRUE(f.log.isStreaming());
    f.pass(0);
    EXPECT_EQ(f.log.lines().size(), 2);
}

TEST(LiveTerminalLog, QueuedLinesWaitTheirTurnWithoutCarry)
{
    Fixture f;
    f.log.append(line("abcdef"));
    f.log.append(line(""));
    f.log.append(line("ghij"));
    f.pass(0);
    EXPECT_EQ(f.shown(0), "abcd");
    EXPECT_EQ(f.shown(2), "") << "the next line waits";
    f.pass();
    EXPECT_EQ(f.shown(0), "abcdef");
    EXPECT_EQ(f.shown(2), "") << "no carry of the two spare characters";
    EXPECT_EQ(f.log.lines().size(), 2) << "the empty line settles with the one before it";
    f.pass();
    EXPECT_EQ(f.shown(2), "ghij");
    EXPECT_EQ(f.log.lines().size(), 3);

    // A record that makes no line still starts the task; its first pass ends it.
    Fixture g;
    g.log.appendRecord(NodeExecutionRecord::started(QUuid::createUuid(), "n", "action.x", QDateTime::currentDateTime()));
    EXPECT_TRUE(g.log.isStreaming());
    g.pass(0);
    EXPECT_FALSE(g.log.isStreaming());
}

TEST(LiveTerminalLog, CountsUserPerceivedCharacters)
{
    Fixture f;
    const QString accented = "e\u0301e\u0301e\u0301e\u0301e\u0301";   // five characters, ten code units
    const QString thumbs = QString::fromUtf8("👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽");      // six characters
    f.log.append(line(accented));
    f.log.append(line(thumbs));
    f.pass(0);
    EXPECT_EQ(f.shown(0), "e\u0301e\u0301e\u0301e\u0301");
    f.pass();
    EXPECT_EQ(f.log.lines().size(), 1);
    f.pass();
    EXPECT_EQ(f.shown(1), QString::fromUtf8("👍🏽👍🏽👍🏽👍🏽"));
    f.pass();
    EXPECT_EQ(f.log.lines().size(), 2);
}

TEST(LiveTerminalLog, KeepsTheNewestThousandLines)
{
    Fixture f;
    SignalCounter trimmed(&f.log, &LiveTerminalLog::rowsTrimmed);
    for (int i = 0; i <= 1000; ++i)
        f.log.append(line(""));
    f.pass(0);
    EXPECT_EQ(f.log.lines().size(), 1000) << "the oldest goes in the same pass";
    EXPECT_EQ(trimmed.count(), 1);

    Fixture g;
    for (int i = 0; i < 1500; ++i)
        g.log.append(line("line " + QString::number(i)));
    g.pass(0);
    g.log.finishStreaming();
    EXPECT_FALSE(g.log.isStreaming());
    EXPECT_EQ(g.scheduler.pendingCount(), 0);
    EXPECT_TRUE(g.log.streamingLines().isEmpty());
    ASSERT_EQ(g.log.lines().size(), 1000);
    EXPECT_EQ(g.log.lines().first().text, "line 500");
    EXPECT_EQ(g.shown(999), "line 1499") << "in full";

    // Nothing queued, no task: only the trimming applies.
    g.log.finishStreaming();
    EXPECT_EQ(g.log.lines().size(), 1000);
}

TEST(LiveTerminalLog, AnnouncesEachChangeOnceByRow)
{
    Fixture f;
    QList<std::pair<int, int>> appended, revealedRows;
    QObject::connect(&f.log, &LiveTerminalLog::rowsAppended, [&](int a, int b) { appended.append({a, b}); });
    QObject::connect(&f.log, &LiveTerminalLog::rowsRevealed, [&](int a, int b) { revealedRows.append({a, b}); });
    SignalCounter streaming(&f.log, &LiveTerminalLog::streamingChanged);
    f.log.append(line("abcdef"));
    f.log.append(line("gh"));
    EXPECT_EQ(appended, (QList<std::pair<int, int>>{{0, 0}, {1, 1}}));
    EXPECT_EQ(streaming.take(), 1);
    f.pass(0);
    f.pass();
    f.pass();
    EXPECT_EQ(revealedRows, (QList<std::pair<int, int>>{{0, 0}, {0, 0}, {1, 1}})) << "one row per pass";
    f.pass();
    EXPECT_EQ(streaming.take(), 1);

    // Out of range: an empty row.
    EXPECT_EQ(f.log.displayLine(2).fullText, "");
    EXPECT_EQ(f.log.displayLine(-1).fullText, "");
}
