#include "nodes/logic/logtofileexecutor.h"

#include "engine/executionerror.h"
#include "engine/selfeventsuppressor.h"
#include "engine/workerpool.h"
#include "logictestkit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

class LogToFile : public testing::Test {
protected:
    QTemporaryDir folder;
    ManualClock suppressorClock;
    SelfEventSuppressor suppressor { suppressorClock };
    LogToFileExecutor executor { suppressor };
    LogicRun run;

    LogToFile() { run.clock.set(QDateTime(QDate(2025, 3, 4), QTime(9, 15, 2, 417), Qt::UTC)); }

    QString path(const QString& name) const { return folder.filePath(name); }

    Payload write(const AnyCodable::Map& config, const Payload& input)
    {
        return run.payloadOf(executor, LogicRun::node("action.log_to_file", config), input);
    }
    QString failure(const AnyCodable::Map& config, const Payload& input = {})
    {
        try {
            write(config, input);
        } catch (const ExecutionError& error) {
            return error.message();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return "no failure";
    }
};

TEST_F(LogToFile, JsonLinesByteExact)
{
    const QString file = path("logs/run.jsonl");
    const Payload input({ { "path", PayloadValue::string("/tmp/a") },
                          { "n", PayloadValue::number(5) },
                          { "half", PayloadValue::number(0.5) },
                          { "ok", PayloadValue::boolean(true) },
                          { "B", PayloadValue::null() },
                          { "nested", PayloadValue::json({ { "_timer_x", PayloadValue::string("kept") },
                                                           { "list", PayloadValue::array({ PayloadValue::number(1) }) } }) },
                          { "doc", PayloadValue::file("/home/u/a.txt") },
                          { "_timer_lap", PayloadValue::string("2025-03-04T09:15:00.000Z") },
                          { "timerName", PayloadValue::string("lap") },
                          { "bad", PayloadValue::number(std::numeric_limits<double>::quiet_NaN()) } });
    const Payload output = write({ { "filePath", file } }, input);
    const QByteArray first = "{\"_ts\":\"2025-03-04T09:15:02Z\",\"B\":null,\"bad\":null,\"doc\":\"\\/home\\/u\\/a.txt\","
                             "\"half\":0.5,\"n\":5,\"nested\":{\"_timer_x\":\"kept\",\"list\":[1]},\"ok\":true,"
                             "\"path\":\"\\/tmp\\/a\",\"timerName\":\"lap\"}\n";
    EXPECT_EQ(readAll(file), first);
    EXPECT_EQ(output.data.value("logFile"), PayloadValue::string(QFileInfo(file).canonicalFilePath()));
    EXPECT_EQ(output.data.value("linesWritten"), PayloadValue::number(1));
    EXPECT_EQ(output.data.value("written"), PayloadValue::boolean(true));

    // Appends; a payload "_ts" replaces the stamp; no stamp when switched off.
    write({ { "filePath", file } }, Payload({ { "_ts", PayloadValue::string("mine") } }));
    write({ { "filePath", file }, { "includeTimestamp", false }, { "format", "JSONL" } },
          Payload({ { "a", PayloadValue::string("x") } }));
    const Payload third = write({ { "filePath", file }, { "format", "xml" }, { "includeTimestamp", false } }, {});
    EXPECT_EQ(readAll(file), first + "{\"_ts\":\"mine\"}\n{\"a\":\"x\"}\n{}\n");
    EXPECT_EQ(third.data.value("linesWritten"), PayloadValue::number(4));
}

TEST_F(LogToFile, TextLines)
{
    const QString file = path("t.log");
    write({ { "filePath", file }, { "format", "text" } }, Payload({ { "timestamp", PayloadValue::string("T1") } }));
    write({ { "filePath", file }, { "format", "text" } }, {});
    write({ { "filePath", file }, { "format", "text" }, { "lineTemplate", "{{who}} did {{what}}; {{_timer_a}}" } },
          Payload({ { "who", PayloadValue::string("Ada") }, { "what", PayloadValue::string("x") },
                    { "_timer_a", PayloadValue::string("secret") } }));
    EXPECT_EQ(readAll(file), "T1\n\nAda did x; \n");
    EXPECT_EQ(LogToFileExecutor::countLines(file), 2);
}

TEST_F(LogToFile, CsvHeaderAndRows)
{
    const QString file = path("table.csv");
    const Payload first({ { "b", PayloadValue::string("x,y") },
                          { "a", PayloadValue::number(3) },
                          { "q", PayloadValue::string("say \"hi\"\nthen") },
                          { "cr", PayloadValue::string("a\rb") },
                          { "obj", PayloadValue::json({ { "z", PayloadValue::number(1) }, { "p", PayloadValue::string("/x") } }) },
                          { "none", PayloadValue::null() },
                          { "_timer_t", PayloadValue::string("hidden") } });
    write({ { "filePath", file }, { "format", "csv" } }, first);
    const QByteArray header = "a,b,cr,none,obj,q\n";
    // The object's compact JSON holds commas and quotes, so it is quoted too.
    const QByteArray row1 = "3.0,\"x,y\",a\rb,,\"{\"\"p\"\":\"\"/x\"\",\"\"z\"\":1}\",\"say \"\"hi\"\"\nthen\"\n";
    EXPECT_EQ(readAll(file), header + row1);

    // Later rows follow the header's columns: an extra key is left out, a
    // missing one is an empty field.
    write({ { "filePath", file }, { "format", "csv" } },
          Payload({ { "a", PayloadValue::number(4) }, { "zz", PayloadValue::string("extra") },
                    { "q", PayloadValue::boolean(false) } }));
    EXPECT_EQ(readAll(file), header + row1 + "4.0,,,,,false\n");

    // An existing empty file gets a header too.
    const QString empty = path("empty.csv");
    QFile(empty).open(QIODevice::WriteOnly);
    write({ { "filePath", empty }, { "format", "csv" } }, Payload({ { "k", PayloadValue::string("v") } }));
    EXPECT_EQ(readAll(empty), "k\nv\n");
}

TEST_F(LogToFile, QuotedHeaderNamesAreReadBack)
{
    const QString file = path("odd.csv");
    write({ { "filePath", file }, { "format", "csv" } },
          Payload({ { "a,b", PayloadValue::number(1) }, { "line\nbreak", PayloadValue::number(2) } }));
    write({ { "filePath", file }, { "format", "csv" } },
          Payload({ { "line\nbreak", PayloadValue::string("second") }, { "a,b", PayloadValue::string("first") } }));
    EXPECT_EQ(readAll(file), "\"a,b\",\"line\nbreak\"\n1.0,2.0\nfirst,second\n");
}

TEST_F(LogToFile, FoldersPathsAndSuppression)
{
    const QUuid flow = QUuid::createUuid();
    LogicRun withFlow;
    LiveExecutionContext context(LiveExecutionContext::Setup{
        .workflowID = flow,
        .runID = QUuid::createUuid(),
        .clock = withFlow.clock,
    });
    const QString file = path("deep/er/{{name}}.log");
    const NodeOutput output = executor.execute(
        LogicRun::node("action.log_to_file", { { "filePath", file } }), Payload({ { "name", PayloadValue::string("x") } }),
        context);
    const QString written = output.as<Payload>()->data.value("logFile").text();
    EXPECT_TRUE(QFile::exists(path("deep/er/x.log")));
    EXPECT_TRUE(suppressor.shouldSuppress(flow, written));
    suppressorClock.advance(LogToFileExecutor::suppressSeconds + 1);
    EXPECT_FALSE(suppressor.shouldSuppress(flow, written));

    // Without a flow id nothing is suppressed.
    write({ { "filePath", path("plain.log") } }, {});
    EXPECT_FALSE(suppressor.shouldSuppress(QUuid(), QFileInfo(path("plain.log")).canonicalFilePath()));
}

TEST_F(LogToFile, Refusals)
{
    EXPECT_EQ(failure({}), "No file path configured");
    EXPECT_EQ(failure({ { "filePath", 5 } }), "No file path configured");
    EXPECT_TRUE(failure({ { "filePath", path("a/../../b.log") } })
                    .startsWith("Refused unsafe log path: Path contains '..' traversal which is not allowed: "));
    EXPECT_TRUE(failure({ { "filePath", "/etc/ferrowisps-test.log" } })
                    .startsWith("Refused unsafe log path: Path is in a protected location: "));
    EXPECT_FALSE(QFile::exists("/etc/ferrowisps-test.log"));
    // A path placeholder filled with a climb is refused too.
    EXPECT_TRUE(failure({ { "filePath", path("{{p}}") } }, Payload({ { "p", PayloadValue::string("../../x.log") } }))
                    .startsWith("Refused unsafe log path: "));
    // A file system failure names the file.
    QFile blocker(path("blocked"));
    blocker.open(QIODevice::WriteOnly);
    blocker.close();
    EXPECT_TRUE(failure({ { "filePath", path("blocked/inner.log") } }).contains("blocked")) ;
}

// Several runs appending to one file at once lose nothing and split nothing,
// and a new CSV file gets exactly one header.
TEST_F(LogToFile, ParallelAppendsLoseNothing)
{
    for (const char* format : { "jsonl", "csv" }) {
        SCOPED_TRACE(format);
        const QString file = path(QString("parallel.%1").arg(format));
        WorkerPool pool(8);
        constexpr int writers = 8, each = 50;
        for (int w = 0; w < writers; ++w) {
            pool.start([&, w] {
                LogicRun own;
                for (int i = 0; i < each; ++i) {
                    const Payload input({ { "writer", PayloadValue::number(w) }, { "i", PayloadValue::number(i) },
                                          { "pad", PayloadValue::string(QString(500, QChar(u'a' + w))) } });
                    own.run(executor, LogicRun::node("action.log_to_file", { { "filePath", file }, { "format", format } }),
                            input);
                }
            });
        }
        pool.waitForDone();
        const QList<QByteArray> lines = readAll(file).split('\n');
        const bool csv = QByteArray(format) == "csv";
        ASSERT_EQ(lines.size(), writers * each + (csv ? 1 : 0) + 1); // the last piece is empty
        QSet<QByteArray> seen;
        for (qsizetype i = csv ? 1 : 0; i < lines.size() - 1; ++i) {
            const QByteArray& line = lines[i];
            EXPECT_FALSE(line.startsWith("i,")) << "a second header";
            seen.insert(line);
        }
        EXPECT_EQ(seen.size(), writers * each);
        if (csv) {
            EXPECT_EQ(lines[0], "i,pad,writer");
        }
    }
}

TEST(LogToFileHelpers, Escaping)
{
    EXPECT_EQ(LogToFileExecutor::csvEscaped("plain"), "plain");
    EXPECT_EQ(LogToFileExecutor::csvEscaped("a\rb"), "a\rb");
    EXPECT_EQ(LogToFileExecutor::csvEscaped("a,b"), "\"a,b\"");
    EXPECT_EQ(LogToFileExecutor::csvEscaped("\"q\""), "\"\"\"q\"\"\"");
    EXPECT_EQ(LogToFileExecutor::csvFirstRecord("x,\"a,\"\"b\"\"\",\"c\nd\",e\r\nrest"),
              QStringList({ "x", "a,\"b\"", "c\nd", "e" }));
    EXPECT_EQ(LogToFileExecutor::countLines("/no/such/file"), 0);
}

TEST(LogToFileHelpers, CountLinesOfTextThatIsNotUtf8IsZero)
{
    QTemporaryDir dir;
    struct Case { QByteArray bytes; qsizetype lines; };
    const Case cases[] = { { QByteArray("\xFF\xFE\x0A"), 0 }, { QByteArray("a\xC3\n"), 0 }, { QByteArray("\xC3\xA9\nb\n"), 2 } };
    for (const Case& c : cases) {
        const QString file = dir.filePath("bytes.log");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(c.bytes);
        out.close();
        EXPECT_EQ(LogToFileExecutor::countLines(file), c.lines) << c.bytes.toHex().constData();
    }
}

} // namespace
