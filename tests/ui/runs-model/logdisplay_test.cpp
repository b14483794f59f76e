#include "ui/runs-model/logdisplay.h"

#include "catalog/nodetypedefinition.h"
#include "model/workflow.h"
#include "support/pinnedlocale.h"

#include <gtest/gtest.h>

namespace {

QDateTime at(int msecs)
{
    return QDateTime(QDate(2026, 3, 4), QTime(9, 5, 7), Qt::UTC).addMSecs(msecs);
}

NodeExecutionRecord record(const NodeExecutionStatus& status, std::optional<Payload> input,
                           std::optional<Payload> output, std::optional<int> endMs = 12)
{
    NodeExecutionRecord r = NodeExecutionRecord::started(QUuid::createUuid(), "Rename", "action.rename", at(0));
    r.status = status;
    r.inputPayload = std::move(input);
    r.outputPayload = std::move(output);
    if (endMs)
        r.endTime = at(*endMs);
    return r;
}

QStringList texts(const QList<LogLine>& lines)
{
    QStringList out;
    for (const LogLine& line : lines)
        out.append(line.text);
    return out;
}

QString lines(int count, const QString& stem = "l")
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(stem + QString::number(i));
    return out.join('\n');
}

}  // namespace

TEST(LogDisplay, FoldLogText)
{
    const QString p = "     ";
    struct Case {
        QString text;
        std::optional<QString> label;
        QStringList expected;
    };
    QStringList sixty{"IN   k: l0"};
    for (int i = 1; i < 50; ++i)
        sixty.append(p + "l" + QString::number(i));
    QStringList fifty = sixty;
    sixty.append(p + "(+10 more lines)");
    const QString long200(200, 'x');
    const Case cases[] = {
        {lines(60), "k", sixty},
        {lines(50), "k", fifty},
        {"a\n\nb", std::nullopt, {"IN   a", p, p + "b"}},                          // one blank line stays
        {"a\n\n \n\t\nb", std::nullopt, {"IN   a", p + "‹3 blank lines›", p + "b"}},  // a run folds
        {long200, std::nullopt, {"IN   " + long200}},
        {long200 + "y", std::nullopt, {"IN   " + long200 + "…"}},
        {"\n\n\nb", std::nullopt, {"IN   ", p + "‹2 blank lines›", p + "b"}},        // a blank first line is kept
        {"", "k", {"IN   k: "}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(foldLogText(c.text, "IN   ", p, c.label, 50, 200), c.expected) << c.text.left(20).toStdString();
    // Cut by user-perceived characters, never inside one.
    EXPECT_EQ(foldLogText("e\u0301e\u0301e\u0301", "", p, std::nullopt, 50, 2), QStringList{"e\u0301e\u0301…"});
}

TEST(LogDisplay, RecordLinesByStatusAndSection)
{
    const Payload input{{"b", PayloadValue::string("two")}, {"a", PayloadValue::number(1)}};
    // A running record with two inputs: two dim lines and nothing more.
    NodeExecutionRecord running = record(NodeExecutionStatus::running(), input, std::nullopt, std::nullopt);
    const QList<LogLine> runningLines = formatDisplayLogLines(running);
    EXPECT_EQ(texts(runningLines), (QStringList{"IN   a: 1", "     b: two"}));
    for (const LogLine& line : runningLines) {
        EXPECT_EQ(line.level, LogLine::LogLevel::Dim);
        EXPECT_EQ(line.tag, "Rename");
        EXPECT_EQ(line.timestamp, "09:05:07.000");
        EXPECT_EQ(line.tagColor, nodeCategoryColor(NodeCategory::Action));
    }
    EXPECT_TRUE(formatDisplayLogLines(record(NodeExecutionStatus::running(), std::nullopt, std::nullopt, std::nullopt)).isEmpty());

    // Output: only new keys; "_timer_" never; "_eval." only in its section, without key.
    const Payload output{{"a", PayloadValue::number(2)}, {"b", PayloadValue::string("two")},
                         {"c", PayloadValue::string("new")}, {"_timer_x", PayloadValue::number(5)},
                         {"_eval.result", PayloadValue::string("x > 1 → Yes")}};
    const QList<LogLine> success = formatDisplayLogLines(record(NodeExecutionStatus::success(), input, output));
    EXPECT_EQ(texts(success), (QStringList{"IN   a: 1", "     b: two", "OUT  c: new", "EVAL x > 1 → Yes", "✓ 12ms"}));
    EXPECT_EQ(success[2].level, LogLine::LogLevel::Info);
    EXPECT_EQ(success[2].timestamp, "09:05:07.012");
    EXPECT_EQ(success.last().level, LogLine::LogLevel::Success);
    EXPECT_EQ(texts(formatDisplayLogLines(record(NodeExecutionStatus::success(), input, input))),
              (QStringList{"IN   a: 1", "     b: two", "✓ 12ms"}));
    EXPECT_EQ(texts(formatDisplayLogLines(record(NodeExecutionStatus::success(), std::nullopt, output))).mid(0, 3),
              (QStringList{"OUT  a: 2", "     b: two", "     c: new"}));

    struct Case {
        NodeExecutionStatus status;
        std::optional<QString> annotation;
        QStringList expected;
        LogLine::LogLevel level;
    };
    const Case cases[] = {
        {NodeExecutionStatus::failed("timeout"), {}, {"✗ timeout 12ms"}, LogLine::LogLevel::Error},
        // An AI failure's record keeps the error's form; the log shows its sentence.
        {NodeExecutionStatus::failed("apiError(\"HTTP 500: Request failed\")"), {},
         {"✗ AI API error: HTTP 500: Request failed 12ms"}, LogLine::LogLevel::Error},
        {NodeExecutionStatus::skipped(), {}, {"⊘ skipped"}, LogLine::LogLevel::Dim},
        {NodeExecutionStatus::disabled(), {}, {"⊘ disabled — passed through"}, LogLine::LogLevel::Dim},
        {NodeExecutionStatus::disabled(), "off for now", {"⊘ off for now"}, LogLine::LogLevel::Dim},
        {NodeExecutionStatus::deadEnd("no branch"), {}, {}, LogLine::LogLevel::Dim},
    };
    for (const Case& c : cases) {
        NodeExecutionRecord r = record(c.status, std::nullopt, std::nullopt);
        r.annotation = c.annotation;
        const QList<LogLine> made = formatDisplayLogLines(r);
        EXPECT_EQ(texts(made), c.expected) << c.expected.join("").toStdString();
        if (!made.isEmpty()) {
            EXPECT_EQ(made.first().level, c.level);
        }
    }
}

TEST(LogDisplay, SecretsAreMaskedInEveryLine)
{
    const Payload input{
        {"apiKey", PayloadValue::string("sk-live-123456789")},
        {"X-Auth-Token", PayloadValue::string("abcdef")},
        {"maxTokens", PayloadValue::number(512)},
        {"header", PayloadValue::string("basic dXNlcjpw")},
        {"auth", PayloadValue::string("Bearer abcdefghij1234567890")},
        {"request", PayloadValue::json({{"password", PayloadValue::string("hunter2")},
                                        {"user", PayloadValue::string("ada")}})},
    };
    EXPECT_EQ(texts(formatDisplayLogLines(record(NodeExecutionStatus::running(), input, std::nullopt, std::nullopt))),
              (QStringList{"IN   X-Auth-Token: ********", "     apiKey: ********", "     auth: Bearer **************567890",
                           "     header: basic ********", "     maxTokens: 512",
                           "     request: {password: ********, user: ada}"}));
}

TEST(LogDisplay, TagColours)
{
    EXPECT_EQ(logTagColor("trigger.file_changed"), nodeCategoryColor(NodeCategory::Trigger));
    EXPECT_EQ(logTagColor("trigger"), nodeCategoryColor(NodeCategory::Trigger));
    EXPECT_EQ(logTagColor("condition.if"), nodeCategoryColor(NodeCategory::Condition));
    EXPECT_EQ(logTagColor("ai.prompt"), nodeCategoryColor(NodeCategory::Ai));
    EXPECT_EQ(logTagColor("utility.log"), nodeCategoryColor(NodeCategory::Utility));
    for (const char* primary : {"", "transformer.for_each", "control.while", "emitter.x"})
        EXPECT_FALSE(logTagColor(primary).isValid()) << primary;
    EXPECT_NE(DisplayLogLine::settled(LogLine{}).id, DisplayLogLine::settled(LogLine{}).id);
}

TEST(LogDisplay, StoredRunLogAndCopiedText)
{
    const Workflow flow(QUuid::createUuid(), "Rename");
    ExecutionRun run = ExecutionRun::started(QUuid::createUuid(), at(0));
    EXPECT_TRUE(storedRunLogLines(run, flow).isEmpty());
    EXPECT_EQ(runLogText(run, flow), "");

    NodeExecutionRecord second = record(NodeExecutionStatus::success(), std::nullopt, std::nullopt, 40);
    second.startTime = at(30);
    second.nodeName = "Notify";
    NodeExecutionRecord first = record(NodeExecutionStatus::success(), std::nullopt, std::nullopt, 20);
    first.nodeName = "Watch";
    run.storeRecord(second);
    run.storeRecord(first);
    EXPECT_EQ(runLogText(run, flow), "09:05:07.000 [system] Workflow triggered: Rename\n"
                                     "09:05:07.020 [Watch] ✓ 20ms\n"
                                     "09:05:07.040 [Notify] ✓ 10ms");
    const Workflow renamed(flow.id(), "Renamed");
    const QList<LogLine> stored = storedRunLogLines(run, renamed);
    EXPECT_EQ(stored.first(), triggerLogLine(at(0), "Renamed"));
    EXPECT_EQ(stored.first().tagColor, logSecondaryTagColor());
}

// A run that is not paced for the eye (a trigger's run handed on to run
// headless) runs quick nodes within one millisecond: their records tie on
// start time, and the map holds them in no order. The log still lists them
// as they ran, upstream first, whatever their names; a node the flow no
// longer holds comes after the rest, and an earlier start still comes first.
TEST(LogDisplay, RecordsOfOneMillisecondInTheOrderTheirNodesRan)
{
    // Names out of alphabetical order, ids random: neither orders the chain.
    const QStringList chain{"Webhook", "Parse", "Check", "Answer", "Store"};
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        Workflow flow(QUuid::createUuid(), "Hook");
        QList<QUuid> ids;
        for (const QString& name : chain) {
            ids << QUuid::createUuid();
            flow.putNode(std::make_shared<WorkflowNode>(
                WorkflowNodeData{ids.last(), ids.size() == 1 ? "trigger.webhook" : "utility.log", {}, {}, name}));
            if (ids.size() > 1)
                flow.putConnection({QUuid::createUuid(), ids[ids.size() - 2], "outlet_output", ids.last(), "inlet_input"});
        }
        // A connection from a node since deleted leaves the order as it is.
        flow.putConnection({QUuid::createUuid(), QUuid::createUuid(), "outlet_output", ids[1], "inlet_input"});

        ExecutionRun run = ExecutionRun::started(flow.id(), at(0));
        const auto add = [&run](const QUuid& id, const QString& name, int ms) {
            NodeExecutionRecord r = NodeExecutionRecord::started(id, name, "utility.log", at(ms));
            r.endTime = at(ms);
            r.status = NodeExecutionStatus::success();
            run.storeRecord(r);
        };
        add(QUuid::createUuid(), "Deleted step", 0);
        for (qsizetype i = chain.size() - 1; i >= 0; --i)
            add(ids[i], chain[i], 0);
        add(QUuid::createUuid(), "Earlier", -1);

        QStringList tags;
        for (const LogLine& line : storedRunLogLines(run, flow))
            tags << line.tag + " " + line.timestamp + " " + line.text;
        EXPECT_EQ(tags, (QStringList{"system 09:05:06.999 Workflow triggered: Hook", "Earlier 09:05:06.999 ✓ 0ms",
                                     "Webhook 09:05:07.000 ✓ 0ms", "Parse 09:05:07.000 ✓ 0ms",
                                     "Check 09:05:07.000 ✓ 0ms", "Answer 09:05:07.000 ✓ 0ms",
                                     "Store 09:05:07.000 ✓ 0ms", "Deleted step 09:05:07.000 ✓ 0ms"}));
    }
}
