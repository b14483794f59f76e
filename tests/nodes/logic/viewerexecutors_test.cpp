#include "store/viewers/logviewerstore.h"
#include "store/viewers/timeseriesstore.h"
#include "nodes/logic/viewerexecutors.h"

#include "logictestkit.h"
#include "store/viewers/filelogstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The stores belong to the main thread: executors post to it, so the test
// lets the event loop deliver before it looks.
void deliver()
{
    QCoreApplication::processEvents();
}

PayloadValue json(const char* text)
{
    return PayloadValue::string(QString::fromUtf8(text));
}

TEST(LogViewer, StoresTheLastPayloadAndRendersIt)
{
    LogViewerStore store;
    LogViewerExecutor executor(store);
    LogicRun run;
    const WorkflowNodeData node = LogicRun::node("utility.log_viewer");
    EXPECT_EQ(store.text(node.id), std::nullopt);
    const StyledText waiting = store.cardText(node.id, 11);
    ASSERT_EQ(waiting.runs.size(), 1);
    EXPECT_EQ(waiting.runs[0].text, "  Waiting for data...");
    EXPECT_EQ(waiting.lineHeight, 16);

    const Payload input({ { "a", PayloadValue::number(1) }, { "b", PayloadValue::string("x") } });
    EXPECT_EQ(run.payloadOf(executor, node, input), input);
    EXPECT_EQ(store.text(node.id), std::nullopt) << "written on the main thread, not in the worker's call";
    deliver();
    EXPECT_EQ(store.text(node.id), "{\n  \"a\": 1,\n  \"b\": \"x\"\n}");

    run.payloadOf(executor, node, Payload({ { "k\"ey", PayloadValue::string("q\"\\\n\t") },
                                            { "n", PayloadValue::number(2.5) },
                                            { "t", json("{\"ok\": false, \"e\": {}, \"l\": []}") },
                                            { "f", PayloadValue::file("/p/a b") },
                                            { "z", PayloadValue::null() } }));
    deliver();
    EXPECT_EQ(store.text(node.id), "{\n"
                                   "  \"f\": \"/p/a b\",\n"
                                   "  \"k\"ey\": \"q\\\"\\\\\\n\\t\",\n"
                                   "  \"n\": 2.5,\n"
                                   "  \"t\": {\n"
                                   "    \"e\": {},\n"
                                   "    \"l\": [],\n"
                                   "    \"ok\": false\n"
                                   "  },\n"
                                   "  \"z\": null\n"
                                   "}");
    // The card holds the same text in coloured pieces.
    const StyledText card = store.cardText(node.id, 11);
    EXPECT_EQ(card.plainText(), *store.text(node.id));
    auto colorOf = [&](const QString& piece) {
        for (const StyledRun& run : card.runs)
            if (run.text == piece)
                return run.color;
        return std::optional<QColor>(Qt::magenta);
    };
    EXPECT_EQ(colorOf("\"n\""), LogViewerStore::Colors::key());
    EXPECT_EQ(colorOf("2.5"), LogViewerStore::Colors::number());
    EXPECT_EQ(colorOf("false"), LogViewerStore::Colors::boolean());
    EXPECT_EQ(colorOf("null"), LogViewerStore::Colors::null());
    EXPECT_EQ(colorOf("{}"), LogViewerStore::Colors::punctuation());
    EXPECT_EQ(colorOf("  "), std::nullopt);

    store.setPayload(node.id, LogViewerExecutor::expandedValue({}));
    EXPECT_EQ(store.text(node.id), "{}");
    store.removePayload(node.id);
    EXPECT_EQ(store.text(node.id), std::nullopt);
}

class FileTail : public testing::Test {
protected:
    QTemporaryDir folder;
    FileLogStore store;
    FileLogViewerExecutor executor { store };
    LogicRun run;

    std::optional<FileLogStore::LogEntry> entryAfter(const AnyCodable::Map& config, const Payload& input,
                                                     const QUuid& id = QUuid::createUuid())
    {
        WorkflowNodeData node = LogicRun::node("utility.file_log_viewer", config);
        node.id = id;
        EXPECT_EQ(run.payloadOf(executor, node, input), input);
        deliver();
        if (!store.entries.contains(id))
            return std::nullopt;
        return store.entries.value(id);
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(folder.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return file.fileName();
    }
};

TEST_F(FileTail, KeepsTheNewestLines)
{
    QByteArray text;
    for (int i = 1; i <= 120; ++i)
        text += "line " + QByteArray::number(i) + "\n\n";
    const QString path = writeFile("a.log", text);
    QStringList expected;
    for (int i = 71; i <= 120; ++i)
        expected << QString("line %1").arg(i);

    EXPECT_EQ(entryAfter({ { "filePath", path } }, {}), (FileLogStore::LogEntry { expected, path }));
    EXPECT_EQ(entryAfter({ { "filePath", path }, { "maxLines", 2.9 } }, {})->lines,
              QStringList({ "line 119", "line 120" }));
    EXPECT_EQ(entryAfter({ { "filePath", path }, { "maxLines", "10" } }, {})->lines.size(), 50);
    EXPECT_TRUE(entryAfter({ { "filePath", path }, { "maxLines", 0 } }, {})->lines.isEmpty());
    for (const double below : { -4.0, -1e300 })
        EXPECT_TRUE(entryAfter({ { "filePath", path }, { "maxLines", below } }, {})->lines.isEmpty()) << below;
    EXPECT_EQ(entryAfter({ { "filePath", path }, { "maxLines", 1e300 } }, {})->lines.size(), 120);
    // From the upstream log to file node's key when the node has no path.
    EXPECT_EQ(entryAfter({}, Payload({ { "logFile", PayloadValue::string(path) } }))->lines, expected);
}

TEST_F(FileTail, CarriageReturnsAndOddFiles)
{
    const QString crlf = writeFile("crlf.log", "one\r\ntwo\r\n");
    EXPECT_EQ(entryAfter({ { "filePath", crlf } }, {})->lines, QStringList({ "one\r", "two\r" }));
    const QString binary = writeFile("bin.log", QByteArray("ok\n\xff\xfe\n"));
    EXPECT_EQ(entryAfter({ { "filePath", binary } }, {}), (FileLogStore::LogEntry { {}, binary }));
    const QString missing = folder.filePath("missing.log");
    EXPECT_EQ(entryAfter({ { "filePath", missing } }, {}), (FileLogStore::LogEntry { {}, missing }));
    EXPECT_EQ(entryAfter({ { "filePath", "~/nowhere/x.log" } }, {})->filePath, QDir::homePath() + "/nowhere/x.log");
    // No path at all removes the node's entry.
    const QUuid id = QUuid::createUuid();
    store.entries.insert(id, { { "old" }, "/old" });
    EXPECT_EQ(entryAfter({}, {}, id), std::nullopt);
}

TEST(TimeSeriesStore, RingBufferAndResizing)
{
    TimeSeriesStore store;
    const QUuid id = QUuid::createUuid();
    const QDateTime t0(QDate(2025, 3, 4), QTime(9, 0), Qt::UTC);
    auto values = [&] {
        QList<double> list;
        for (const auto& point : store.points(id))
            list << point.value;
        return list;
    };
    for (int i = 1; i <= 5; ++i)
        store.append(id, i, t0.addSecs(i), 3);
    EXPECT_EQ(values(), QList<double>({ 3, 4, 5 }));
    for (int i = 6; i <= 9; ++i)
        store.append(id, i, t0.addSecs(i), 3);
    EXPECT_EQ(values(), QList<double>({ 7, 8, 9 }));
    // Lowering keeps the newest that fit, then adds the new point.
    store.append(id, 10, t0, 2);
    EXPECT_EQ(values(), QList<double>({ 9, 10 }));
    store.append(id, 11, t0, 5);
    EXPECT_EQ(values(), QList<double>({ 9, 10, 11 }));
    // 1 keeps the previous and the new point; 0 only the new one.
    store.append(id, 12, t0, 1);
    EXPECT_EQ(values(), QList<double>({ 11, 12 }));
    store.append(id, 13, t0, 1);
    EXPECT_EQ(values(), QList<double>({ 12, 13 }));
    store.append(id, 14, t0, 0);
    EXPECT_EQ(values(), QList<double>({ 14 }));
    store.append(id, 15, t0, -7);
    EXPECT_EQ(values(), QList<double>({ 15 }));
    // Huge capacities are clamped instead of reserving room for them.
    store.append(id, 16, t0, std::numeric_limits<qsizetype>::max());
    EXPECT_EQ(values(), QList<double>({ 15, 16 }));

    const QUuid other = QUuid::createUuid();
    EXPECT_EQ(store.csv(other), std::nullopt);
    store.append(other, 1, t0, 100);
    store.append(other, 2.5, t0.addSecs(1), 100);
    EXPECT_EQ(store.csv(other), "timestamp,value\n2025-03-04T09:00:00Z,1.0\n2025-03-04T09:00:01Z,2.5\n");
    store.remove(other);
    EXPECT_FALSE(store.contains(other));
}

TEST(TimeSeriesViewer, CollectsNumbers)
{
    TimeSeriesStore store;
    TimeSeriesViewerExecutor executor(store);
    LogicRun run;
    const WorkflowNodeData plain = LogicRun::node("utility.time_series_viewer");
    const WorkflowNodeData temp = LogicRun::node("utility.time_series_viewer", { { "valueKey", "temp" }, { "maxPoints", 3.7 } });
    struct Case {
        const WorkflowNodeData* node;
        Payload input;
        std::optional<double> collected;
        std::optional<QDateTime> time;
    };
    const QDateTime stamp(QDate(2025, 3, 4), QTime(9, 15, 2), Qt::UTC);
    const Case cases[] = {
        { &plain, Payload({ { "value", PayloadValue::number(1) } }), 1, std::nullopt },
        { &plain, Payload({ { "value", PayloadValue::boolean(true) } }), 1, std::nullopt },
        { &plain, Payload({ { "value", PayloadValue::string("2.5") }, { "timestamp", PayloadValue::string("2025-03-04T09:15:02Z") } }),
          2.5, stamp },
        { &plain, Payload({ { "value", PayloadValue::number(3) }, { "timestamp", PayloadValue::string("2025-03-04T09:15:02.5Z") } }),
          3, std::nullopt },
        { &plain, Payload({ { "value", PayloadValue::number(4) }, { "timestamp", PayloadValue::string("soon") } }), 4, std::nullopt },
        { &temp, Payload({ { "temp", PayloadValue::string("21.5") } }), 21.5, std::nullopt },
        { &temp, Payload({ { "value", PayloadValue::number(7) } }), 7, std::nullopt },
        { &temp, Payload({ { "temp", PayloadValue::string("warm") } }), std::nullopt, std::nullopt },
        { &plain, Payload({ { "a.value", PayloadValue::number(9) } }), std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        const qsizetype before = store.points(c.node->id).size();
        EXPECT_EQ(run.payloadOf(executor, *c.node, c.input), c.input);
        deliver();
        const QList<TimeSeriesStore::DataPoint> points = store.points(c.node->id);
        if (!c.collected) {
            EXPECT_EQ(points.size(), before);
            continue;
        }
        ASSERT_FALSE(points.isEmpty());
        EXPECT_EQ(points.last().value, *c.collected);
        EXPECT_EQ(points.last().timestamp, c.time.value_or(run.clock.now()));
    }
    EXPECT_EQ(store.points(temp.id).size(), 2);
    EXPECT_EQ(store.points(plain.id).size(), 5);
}

} // namespace
