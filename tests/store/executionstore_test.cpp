#include "store/executionstore.h"

#include "model/uuidtext.h"
#include "store/runblobfiles.h"
#include "store/storedtime.h"
#include "support/manualclock.h"
#include "support/temporarydatabase.h"
#include "support/filemode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <fcntl.h>
#include <thread>

namespace {

const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123LL, Qt::UTC);

class ExecutionStoreTest : public ::testing::Test {
protected:
    QString blobRoot() const { return m_db.folder() + QStringLiteral("/execution-blobs"); }

    // A saved flow row with the given name.
    QUuid addFlow(const QString& name)
    {
        const QUuid id = QUuid::createUuid();
        auto session = m_db.session();
        auto insert = session.prepare(QStringLiteral(
            "INSERT INTO workflows (id, name, created_at, updated_at) VALUES (?1, ?2, 5.0, 6.0)"));
        EXPECT_TRUE(insert.has_value());
        insert->bindId(1, id).bindText(2, name);
        EXPECT_TRUE(insert->run().has_value());
        return id;
    }

    ExecutionRun savedRun(const QUuid& flow, const QDateTime& start, ExecutionRunStatus status,
                          std::optional<qint64> durationMs = 1500)
    {
        ExecutionRun run = ExecutionRun::started(flow, start);
        run.status = status;
        if (durationMs)
            run.endTime = start.addMSecs(*durationMs);
        EXPECT_TRUE(m_store.save(run).has_value());
        return run;
    }

    ExecutionRun reloaded(const QUuid& runID)
    {
        auto summary = m_store.run(runID);
        EXPECT_TRUE(summary.has_value() && summary->has_value());
        return ExecutionStore::makeRun(summary.value().value_or(ExecutionRunSummary{}));
    }

    void execute(const QString& sql)
    {
        auto session = m_db.session();
        auto done = session.execute(sql);
        EXPECT_TRUE(done.has_value()) << sql.toStdString();
    }

    QStringList texts(const QString& sql)
    {
        auto session = m_db.session();
        auto statement = session.prepare(sql);
        EXPECT_TRUE(statement.has_value()) << sql.toStdString();
        QStringList values;
        while (statement && statement->step().value_or(false))
            values << statement->columnText(0).value_or(QStringLiteral("<null>"));
        return values;
    }

    // Writes a stored row by hand, as an older or edited file could hold it.
    void insertRow(const QUuid& id, const QUuid& flow, double start, double end, const QString& status,
                   const std::optional<QString>& results)
    {
        auto session = m_db.session();
        auto insert = session.prepare(QStringLiteral(
            "INSERT INTO executions (id, workflow_id, start_time, end_time, status, results_json) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
        ASSERT_TRUE(insert.has_value());
        insert->bindId(1, id).bindId(2, flow).bindDouble(3, start).bindDouble(4, end).bindText(5, status)
            .bindOptionalText(6, results);
        ASSERT_TRUE(insert->run().has_value());
    }

    TemporaryDatabase m_db;
    ExecutionStore m_store{m_db.manager(), blobRoot()};
};

NodeExecutionRecord record(const QString& name, NodeExecutionStatus status, const QDateTime& start)
{
    auto r = NodeExecutionRecord::started(QUuid::createUuid(), name, "action.example", start);
    r.status = status;
    r.endTime = start.addMSecs(42);
    return r;
}

// What a record looks like after a save and a rebuild: a fresh id, statuses by
// their stored word, no outlet payloads.
void expectRebuilt(const NodeExecutionRecord& rebuilt, const NodeExecutionRecord& saved)
{
    EXPECT_NE(rebuilt.id, saved.id);
    NodeExecutionRecord expected = saved;
    expected.id = rebuilt.id;
    expected.status = nodeStatusFromWord(nodeStatusWord(saved.status));
    expected.outletPayloads.reset();
    EXPECT_EQ(rebuilt, expected) << saved.nodeName.toStdString();
}

TEST_F(ExecutionStoreTest, SaveAndRebuildRoundTripsEveryStatus)
{
    const QUuid flow = addFlow("Sorter");
    struct Case { ExecutionRunStatus status; const char* word; bool ended; };
    const Case cases[] = {
        {ExecutionRunStatus::Running, "running", false},
        {ExecutionRunStatus::Completed, "completed", true},
        {ExecutionRunStatus::Failed, "failed", true},
        {ExecutionRunStatus::Cancelled, "cancelled", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        ExecutionRun run = ExecutionRun::started(flow, kStart);
        run.status = c.status;
        if (c.ended)
            run.endTime = kStart.addMSecs(2500);

        auto failed = record("Failer", NodeExecutionStatus::failed("it's \"broken\" / gone"), kStart);
        failed.error = QStringLiteral("it's \"broken\" / gone");
        failed.inputPayload = Payload{{"path", PayloadValue::file("/tmp/a'b.txt")},
                                      {"n", PayloadValue::number(2.5)},
                                      {"nested", PayloadValue::json({{"list", PayloadValue::array(
                                                                                   {PayloadValue::boolean(true),
                                                                                    PayloadValue::null()})}})}};
        auto branched = record("Check", NodeExecutionStatus::deadEnd("outlet_no"), kStart);
        branched.annotation = QStringLiteral("→ yes");
        branched.outputPayload = Payload{};
        branched.outletPayloads = QMap<QString, Payload>{{"outlet_yes", Payload{}}};
        auto waiting = record("Waiting", NodeExecutionStatus::incoming(), kStart);
        waiting.endTime.reset();
        for (auto status : {NodeExecutionStatus::success(), NodeExecutionStatus::skipped(),
                            NodeExecutionStatus::disabled(), NodeExecutionStatus::running(),
                            NodeExecutionStatus::failed("")})
            run.storeRecord(record(nodeStatusWord(status), status, kStart.addMSecs(7)));
        for (const auto& r : {failed, branched, waiting})
            run.storeRecord(r);

        ASSERT_TRUE(m_store.save(run).has_value());
        EXPECT_EQ(texts(QStringLiteral("SELECT status FROM executions WHERE id = '%1'").arg(uuidText(run.id))),
                  QStringList{c.word});

        const ExecutionRun back = reloaded(run.id);
        EXPECT_EQ(back.id, run.id);
        EXPECT_EQ(back.workflowID, flow);
        EXPECT_EQ(back.startTime, run.startTime);
        EXPECT_EQ(back.endTime, run.endTime);
        EXPECT_EQ(back.status, c.status);
        ASSERT_EQ(back.nodeResults.size(), run.nodeResults.size());
        for (const auto& saved : run.nodeResults) {
            NodeExecutionRecord expected = saved;
            // A record without its own end takes the run's end when read back.
            if (!expected.endTime)
                expected.endTime = run.endTime;
            expectRebuilt(back.nodeResults.value(saved.nodeID), expected);
        }
    }
    // The existing flow row is left as it was.
    EXPECT_EQ(texts("SELECT name || ' ' || created_at || ' ' || updated_at FROM workflows"),
              QStringList{"Sorter 5.0 6.0"});
}

TEST_F(ExecutionStoreTest, UnsavedFlowGetsUntitledRowAndSecondSaveReplacesTheFirst)
{
    const QUuid flow = QUuid::createUuid();
    ExecutionRun run = ExecutionRun::started(flow, kStart);
    ASSERT_TRUE(m_store.save(run).has_value());
    EXPECT_EQ(texts("SELECT name || ' ' || created_at || ' ' || updated_at FROM workflows"),
              QStringList{"Untitled 1700000000.123 1700000000.123"});
    EXPECT_EQ(texts("SELECT end_time FROM executions"), QStringList{"0.0"});
    EXPECT_FALSE(reloaded(run.id).endTime);

    run.status = ExecutionRunStatus::Completed;
    run.endTime = kStart.addSecs(3);
    run.storeRecord(record("Only", NodeExecutionStatus::success(), kStart));
    ASSERT_TRUE(m_store.save(run).has_value());
    EXPECT_EQ(texts("SELECT status FROM executions"), QStringList{"completed"});
    const ExecutionRun back = reloaded(run.id);
    EXPECT_EQ(back.endTime, run.endTime);
    EXPECT_EQ(back.nodeResults.size(), 1);
    EXPECT_EQ(texts("SELECT count(*) FROM workflows"), QStringList{"1"});
}

TEST_F(ExecutionStoreTest, RebuildToleratesOddRowsAndKeepsTheGoodMembers)
{
    const QUuid good = QUuid::createUuid();
    const QString goodMember = QStringLiteral(
        "\"%1\":{\"nodeID\":\"%1\",\"nodeName\":\"Good\",\"status\":\"failed:x\",\"startTime\":1700000000.5}")
                                   .arg(uuidText(good));
    const QString missingName = QStringLiteral("\"%1\":{\"nodeID\":\"x\",\"status\":\"success\"}")
                                    .arg(uuidText(QUuid::createUuid()));
    const QString badPayload =
        QStringLiteral("\"%1\":{\"nodeID\":\"x\",\"nodeName\":\"B\",\"status\":\"success\","
                       "\"outputPayload\":{\"k\":{\"type\":\"number\"}}}")
            .arg(uuidText(QUuid::createUuid()));
    const QString wrongType = QStringLiteral("\"%1\":{\"nodeID\":\"x\",\"nodeName\":\"W\",\"status\":\"success\","
                                             "\"startTime\":\"soon\"}")
                                  .arg(uuidText(QUuid::createUuid()));
    const QString notAnID = QStringLiteral("\"node-7\":{\"nodeID\":\"x\",\"nodeName\":\"N\",\"status\":\"idle\"}");

    ExecutionRunSummary summary{QUuid::createUuid(), QUuid::createUuid(), kStart, kStart.addSecs(9), "weird",
                                u'{' + QStringList{goodMember, missingName, badPayload, wrongType, notAnID}.join(u',') + u'}',
                                std::nullopt};
    ExecutionRun run = ExecutionStore::makeRun(summary);
    EXPECT_EQ(run.status, ExecutionRunStatus::Completed);
    ASSERT_EQ(run.nodeResults.keys(), QList<QUuid>{good});
    const NodeExecutionRecord r = run.nodeResults.value(good);
    EXPECT_EQ(r.nodeID, good);
    EXPECT_TRUE(sameNodeStatus(r.status, NodeExecutionStatus::failed("x")));
    EXPECT_EQ(r.startTime, QDateTime::fromMSecsSinceEpoch(1'700'000'000'500LL, Qt::UTC));
    EXPECT_EQ(r.endTime, summary.endTime);   // the run's end
    EXPECT_EQ(r.nodeTypeID, QString());
    // Rebuilt twice: fresh record ids, everything else equal.
    const NodeExecutionRecord again = ExecutionStore::makeRun(summary).nodeResults.value(good);
    EXPECT_NE(again.id, r.id);
    expectRebuilt(again, r);

    // A member without a start time starts at the time of the rebuild.
    summary.resultsJSON = QStringLiteral("{\"%1\":{\"nodeID\":\"%1\",\"nodeName\":\"G\",\"status\":\"idle\"}}")
                              .arg(uuidText(good));
    const ManualClock clock;
    EXPECT_EQ(ExecutionStore::makeRun(summary, clock).nodeResults.value(good).startTime, clock.now());

    for (const std::optional<QString>& text : {std::optional<QString>(), std::optional<QString>("{}"),
                                               std::optional<QString>("not json"), std::optional<QString>("[1]")}) {
        summary.resultsJSON = text;
        EXPECT_TRUE(ExecutionStore::makeRun(summary).nodeResults.isEmpty());
    }
}

TEST_F(ExecutionStoreTest, ValueWithoutJsonFormIsKeptAsTextInsteadOfLosingTheRun)
{
    ExecutionRun run = ExecutionRun::started(QUuid::createUuid(), kStart);
    auto r = record("Math", NodeExecutionStatus::success(), kStart);
    r.outputPayload = Payload{{"result", PayloadValue::number(std::nan(""))}, {"ok", PayloadValue::number(1)}};
    run.storeRecord(r);
    ASSERT_TRUE(m_store.save(run).has_value());
    const Payload back = *reloaded(run.id).nodeResults.value(r.nodeID).outputPayload;
    EXPECT_EQ(back.data.value("result"), PayloadValue::string(PayloadValue::number(std::nan("")).previewText()));
    EXPECT_EQ(back.data.value("ok"), PayloadValue::number(1));
}

// --- Spilled values ----------------------------------------------------------

// A string value whose JSON form is exactly `bytes` long.
PayloadValue stringOfJsonSize(qsizetype bytes, char fill = 'a')
{
    const qsizetype overhead = PayloadValue::string(QString()).encodedJson()->size();
    return PayloadValue::string(QString(bytes - overhead, QLatin1Char(fill)));
}

// Makes the entry at `path` (a link itself, not its target) look last changed
// `age` ago, as a folder left behind long before would.
void makeOlder(const QString& path, std::chrono::seconds age)
{
    const auto then = std::chrono::system_clock::now() - age;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(then.time_since_epoch());
    const timespec times[2] = {{seconds.count(), 0}, {seconds.count(), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0)
        << path.toStdString();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ExecutionStoreTest, ValuesLongerThanTheLimitGoToFilesAndComeBack)
{
    ExecutionRun run = ExecutionRun::started(QUuid::createUuid(), kStart);
    auto r = record("Reader", NodeExecutionStatus::success(), kStart);
    const PayloadValue atLimit = stringOfJsonSize(65536);
    const PayloadValue overLimit = stringOfJsonSize(65537, 'b');
    const PayloadValue slashKey = stringOfJsonSize(70000, 'c');
    const PayloadValue underscoreKey = stringOfJsonSize(70000, 'd');
    const PayloadValue alreadyRef = PayloadValue::blobRef(QString(500, QLatin1Char('p')), 12);
    r.inputPayload = Payload{{"atLimit", atLimit}, {"big", overLimit}};
    r.outputPayload = Payload{{"a/b:c", slashKey}, {"a_b_c", underscoreKey}, {"ref", alreadyRef}, {"x/y:z", slashKey}};
    run.storeRecord(r);
    ASSERT_TRUE(m_store.save(run).has_value());
    ASSERT_EQ(atLimit.encodedJson()->size(), 65536);

    const ExecutionRun stored = reloaded(run.id);
    const NodeExecutionRecord s = stored.nodeResults.value(r.nodeID);
    EXPECT_EQ(s.inputPayload->data.value("atLimit"), atLimit);
    const PayloadValue big = s.inputPayload->data.value("big");
    ASSERT_EQ(big.type(), PayloadValue::Type::BlobRef);
    EXPECT_EQ(big.blobRefData().byteCount, 65537);
    const QString folder = runBlobFolder(blobRoot(), run.id);
    EXPECT_EQ(big.blobRefData().path, folder + u'/' + uuidText(r.nodeID) + "-in-big.blob");
    EXPECT_EQ(fileBytes(big.blobRefData().path), *overLimit.encodedJson());
    EXPECT_EQ(s.outputPayload->data.value("ref"), alreadyRef);

    // "/" and ":" become "_" in file names; keys that then coincide keep
    // files of their own, the key that needs no change keeping the plain name.
    const PayloadValue slashRef = s.outputPayload->data.value("a/b:c");
    const PayloadValue underscoreRef = s.outputPayload->data.value("a_b_c");
    const PayloadValue lone = s.outputPayload->data.value("x/y:z");
    EXPECT_EQ(QFileInfo(slashRef.blobRefData().path).fileName(), uuidText(r.nodeID) + "-out-a_b_c-2.blob");
    EXPECT_EQ(QFileInfo(underscoreRef.blobRefData().path).fileName(), uuidText(r.nodeID) + "-out-a_b_c.blob");
    EXPECT_EQ(QFileInfo(lone.blobRefData().path).fileName(), uuidText(r.nodeID) + "-out-x_y_z.blob");

    const ExecutionRun loaded = m_store.loadBlobs(stored);
    const NodeExecutionRecord l = loaded.nodeResults.value(r.nodeID);
    EXPECT_EQ(l.inputPayload, r.inputPayload);
    EXPECT_EQ(l.outputPayload, r.outputPayload);
    EXPECT_EQ(stored.nodeResults.value(r.nodeID).inputPayload->data.value("big"), big);   // input untouched
}

TEST_F(ExecutionStoreTest, SmallValuesMakeNoFolder)
{
    ExecutionRun run = ExecutionRun::started(QUuid::createUuid(), kStart);
    auto r = record("Small", NodeExecutionStatus::success(), kStart);
    r.outputPayload = Payload{{"text", PayloadValue::string("short")}};
    run.storeRecord(r);
    ASSERT_TRUE(m_store.save(run).has_value());
    EXPECT_FALSE(QFileInfo::exists(blobRoot()));
}

TEST_F(ExecutionStoreTest, UnreadableOrForeignReferencesStayReferences)
{
    ExecutionRun run = ExecutionRun::started(QUuid::createUuid(), kStart);
    auto r = record("Reader", NodeExecutionStatus::success(), kStart);
    const PayloadValue big = stringOfJsonSize(70000);
    r.outputPayload = Payload{{"kept", big}, {"deleted", big}, {"garbled", big}};
    run.storeRecord(r);
    ASSERT_TRUE(m_store.save(run).has_value());
    ExecutionRun stored = reloaded(run.id);
    Payload& out = *stored.nodeResults[r.nodeID].outputPayload;
    ASSERT_TRUE(QFile::remove(out.data.value("deleted").blobRefData().path));
    {
        QFile garbled(out.data.value("garbled").blobRefData().path);
        ASSERT_TRUE(garbled.open(QIODevice::WriteOnly));
        garbled.write("{\"type\":");
    }
    // A reference edited to point at a valid value outside the run's folder,
    // directly and through a link inside the folder.
    const QString outside = m_db.folder() + "/outside.blob";
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*PayloadValue::string("secret").encodedJson());
    }
    const QString link = runBlobFolder(blobRoot(), run.id) + "/link.blob";
    ASSERT_TRUE(QFile::link(outside, link));
    out.data.insert("foreign", PayloadValue::blobRef(outside, 30));
    out.data.insert("linked", PayloadValue::blobRef(link, 30));
    out.data.insert("climbing", PayloadValue::blobRef(runBlobFolder(blobRoot(), run.id) + "/../../outside.blob", 30));

    const Payload loaded = *m_store.loadBlobs(stored).nodeResults.value(r.nodeID).outputPayload;
    EXPECT_EQ(loaded.data.value("kept"), big);
    for (const char* key : {"deleted", "garbled", "foreign", "linked", "climbing"})
        EXPECT_EQ(loaded.data.value(key), out.data.value(key)) << key;
}

// A run folder swapped for a link, and a blob file swapped for a much larger
// one behind its reference, are not read: the reference stays.
TEST_F(ExecutionStoreTest, LinkedRunFoldersAndOversizedBlobFilesAreNotRead)
{
    ExecutionRun run = ExecutionRun::started(QUuid::createUuid(), kStart);
    auto r = record("Reader", NodeExecutionStatus::success(), kStart);
    const PayloadValue big = stringOfJsonSize(70000);
    r.outputPayload = Payload{{"swapped", big}, {"grown", big}, {"kept", big}};
    run.storeRecord(r);
    ASSERT_TRUE(m_store.save(run).has_value());
    const ExecutionRun stored = reloaded(run.id);
    const Payload refs = *stored.nodeResults.value(r.nodeID).outputPayload;

    // A file 15 times larger than its reference counts, and one that grew by
    // a few bytes only (within the margin, still read).
    const QString swapped = refs.data.value("swapped").blobRefData().path;
    {
        QFile file(swapped);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*stringOfJsonSize(1024 * 1024).encodedJson());
    }
    const QString grown = refs.data.value("grown").blobRefData().path;
    {
        QFile file(grown);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("  \n");
    }
    Payload loaded = *m_store.loadBlobs(stored).nodeResults.value(r.nodeID).outputPayload;
    EXPECT_EQ(loaded.data.value("swapped"), refs.data.value("swapped"));
    EXPECT_EQ(loaded.data.value("grown"), big);
    EXPECT_EQ(loaded.data.value("kept"), big);

    // The run folder moved aside and a link put in its place: the same files,
    // but reached through a link, so none is read.
    const QString folder = runBlobFolder(blobRoot(), run.id);
    const QString moved = m_db.folder() + "/moved-run-folder";
    ASSERT_TRUE(QDir().rename(folder, moved));
    ASSERT_TRUE(QFile::link(moved, folder));
    loaded = *m_store.loadBlobs(stored).nodeResults.value(r.nodeID).outputPayload;
    EXPECT_EQ(loaded, refs);
}

TEST_F(ExecutionStoreTest, SpilledFoldersAndFilesAreOwnerOnlyWhateverTheUmask)
{
    const mode_t previous = ::umask(0);
    ExecutionRun run = ExecutionRun::started(QUuid::createUuid(), kStart);
    auto r = record("Big", NodeExecutionStatus::success(), kStart);
    r.outputPayload = Payload{{"big", stringOfJsonSize(70000)}};
    run.storeRecord(r);
    const bool saved = m_store.save(run).has_value();
    ::umask(previous);
    ASSERT_TRUE(saved);

    const QString file = reloaded(run.id).nodeResults.value(r.nodeID).outputPayload->data.value("big").blobRefData().path;
    struct Case { QString path; mode_t mode; };
    for (const Case& c : {Case{blobRoot(), 0700}, Case{runBlobFolder(blobRoot(), run.id), 0700}, Case{file, 0600}})
        EXPECT_EQ(modeOf(c.path), c.mode) << c.path.toStdString();
}

// --- History queries ---------------------------------------------------------

TEST_F(ExecutionStoreTest, PagesOfAFlowsRunsNewestFirst)
{
    const QUuid flow = addFlow("Paged");
    const QUuid other = addFlow("Other");
    QList<QUuid> newestFirst;
    for (int i = 0; i < 5; ++i)
        newestFirst.prepend(savedRun(flow, kStart.addSecs(i), ExecutionRunStatus::Completed).id);
    savedRun(other, kStart.addSecs(100), ExecutionRunStatus::Completed);

    struct Case { qint64 limit; qint64 offset; QList<QUuid> expected; };
    const Case cases[] = {
        {2, 0, newestFirst.mid(0, 2)},
        {2, 4, newestFirst.mid(4, 1)},
        {2, 5, {}},
        {10, 0, newestFirst},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        auto page = m_store.runs(flow, c.limit, c.offset);
        ASSERT_TRUE(page.has_value());
        QList<QUuid> ids;
        for (const auto& summary : *page) {
            ids << summary.id;
            EXPECT_EQ(summary.workflowID, flow);
            EXPECT_FALSE(summary.workflowName);
            EXPECT_EQ(summary.resultsJSON, QStringLiteral("{}"));
        }
        EXPECT_EQ(ids, c.expected) << "limit " << c.limit << " offset " << c.offset;
    }
    EXPECT_EQ(m_store.runCount(flow), 5);
    EXPECT_EQ(m_store.runCount(QUuid::createUuid()), 0);
    EXPECT_EQ(m_store.run(QUuid::createUuid()).value(), std::nullopt);
    auto ids = m_store.runIDs(flow);
    ASSERT_TRUE(ids.has_value());
    EXPECT_EQ(QSet<QUuid>(ids->begin(), ids->end()), QSet<QUuid>(newestFirst.begin(), newestFirst.end()));
}

// Above and below any run, a flow's runs come whole and once, also where
// several started at the same moment; above it, only the newest up to the
// limit.
TEST_F(ExecutionStoreTest, RunsAfterAndRunsBeforeSplitTheListAtAnyRun)
{
    const QUuid flow = addFlow("Split");
    savedRun(addFlow("Other"), kStart.addSecs(1), ExecutionRunStatus::Completed);
    for (int second : {0, 1, 1, 1, 2})
        savedRun(flow, kStart.addSecs(second), ExecutionRunStatus::Completed);
    auto all = m_store.runs(flow, 10, 0);
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 5);
    QList<QUuid> newestFirst;
    for (const auto& summary : *all)
        newestFirst << summary.id;

    for (qsizetype at = 0; at < all->size(); ++at) {
        const ExecutionRunSummary& boundary = (*all)[at];
        const QDateTime start = ExecutionStore::makeRun(boundary).startTime;
        auto after = m_store.runsAfter(flow, start, boundary.id, 10);
        auto before = m_store.runsBefore(flow, start, boundary.id, 10);
        ASSERT_TRUE(after.has_value() && before.has_value());
        QList<QUuid> ids;
        for (const auto& summary : *after)
            ids << summary.id;
        ids << boundary.id;
        for (const auto& summary : *before)
            ids << summary.id;
        EXPECT_EQ(ids, newestFirst) << "split at " << at;
        EXPECT_EQ(after->size(), at) << "split at " << at;

        auto newest = m_store.runsAfter(flow, start, boundary.id, 1);
        ASSERT_TRUE(newest.has_value());
        EXPECT_EQ(newest->size(), at > 0 ? 1 : 0) << "split at " << at;
        if (at > 0)
            EXPECT_EQ(newest->first().id, newestFirst.first()) << "the newest first, split at " << at;
    }
}

TEST_F(ExecutionStoreTest, RecentRunsCarryFlowNamesWhereTheFlowExists)
{
    const QUuid named = addFlow("Named flow");
    const ExecutionRun first = savedRun(named, kStart, ExecutionRunStatus::Failed);
    const QUuid gone = QUuid::createUuid();
    // A row whose flow row does not exist (written while foreign keys were off).
    execute("PRAGMA foreign_keys=OFF");
    const QUuid orphan = QUuid::createUuid();
    insertRow(orphan, gone, 1'700'000'010.0, 0.0, "running", std::nullopt);
    execute("PRAGMA foreign_keys=ON");

    auto recent = m_store.recentRuns(10);
    ASSERT_TRUE(recent.has_value());
    ASSERT_EQ(recent->size(), 2);
    EXPECT_EQ(recent->at(0), (ExecutionRunSummary{orphan, gone, timeFromStored(1'700'000'010.0), std::nullopt,
                                                  "running", std::nullopt, std::nullopt}));
    EXPECT_EQ(recent->at(1).id, first.id);
    EXPECT_EQ(recent->at(1).workflowName, QStringLiteral("Named flow"));
    EXPECT_EQ(recent->at(1).endTime, first.endTime);
    EXPECT_FALSE(recent->at(1).resultsJSON);
    EXPECT_EQ(m_store.recentRuns(1)->size(), 1);
}

TEST_F(ExecutionStoreTest, StatusSamplesAndCountsPerFlow)
{
    const QUuid busy = addFlow("Busy");
    const QUuid quiet = addFlow("Quiet");
    addFlow("Never ran");
    QList<RunStatusSample> busyNewestFirst;
    for (int i = 0; i < 25; ++i) {
        const auto status = i % 5 == 0 ? ExecutionRunStatus::Failed : ExecutionRunStatus::Completed;
        const auto run = savedRun(busy, kStart.addSecs(i), status, i == 24 ? std::nullopt : std::optional<qint64>(10));
        busyNewestFirst.prepend({runStatusWord(status), run.startTime, run.endTime});
    }
    savedRun(quiet, kStart, ExecutionRunStatus::Cancelled);

    auto samples = m_store.recentStatusSamples(10);
    ASSERT_TRUE(samples.has_value());
    EXPECT_EQ(samples->size(), 2);
    EXPECT_EQ(samples->value(busy), busyNewestFirst.mid(0, 10));
    EXPECT_FALSE(samples->value(busy).first().endTime);   // stored as 0.0
    ASSERT_EQ(samples->value(quiet).size(), 1);
    EXPECT_EQ(samples->value(quiet).first().status, "cancelled");
    EXPECT_EQ(m_store.recentStatusSamples(30)->value(busy), busyNewestFirst);
    for (qint64 none : {0, -1})
        EXPECT_TRUE(m_store.recentStatusSamples(none)->isEmpty()) << none;

    EXPECT_EQ(m_store.runCounts(), (QHash<QUuid, qint64>{{busy, 25}, {quiet, 1}}));
    EXPECT_EQ(m_store.failureCounts(), (QHash<QUuid, qint64>{{busy, 5}}));

    // Samples compare by status, start and end, an absent end differing from any.
    const RunStatusSample open{"running", kStart, std::nullopt};
    EXPECT_FALSE(open == (RunStatusSample{"running", kStart, kStart}));
    EXPECT_EQ(open, (RunStatusSample{"running", kStart, std::nullopt}));
}

TEST_F(ExecutionStoreTest, OddStoredValuesReadByTheRowRules)
{
    const QUuid flow = addFlow("Odd");
    const QUuid negativeEnd = QUuid::createUuid();
    insertRow(negativeEnd, flow, 1'700'000'000.0, -4.0, "", std::nullopt);
    execute(QStringLiteral("INSERT INTO executions (id, workflow_id, start_time, status) "
                           "VALUES ('not-an-id', '%1', 1700000001.0, 'completed')").arg(uuidText(flow)));
    auto page = m_store.runs(flow, 10, 0);
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->size(), 1);
    EXPECT_EQ(page->first().id, negativeEnd);
    EXPECT_FALSE(page->first().endTime);
    EXPECT_FALSE(page->first().resultsJSON);
    EXPECT_EQ(ExecutionStore::makeRun(page->first()).status, ExecutionRunStatus::Completed);
    EXPECT_EQ(m_store.runCount(flow), 2);
}

// --- Deletion ----------------------------------------------------------------

// A run of `flow` with one spilled value, so it has a blob folder.
ExecutionRun runWithBlob(const QUuid& flow)
{
    ExecutionRun run = ExecutionRun::started(flow, kStart);
    auto r = record("Big", NodeExecutionStatus::success(), kStart);
    r.outputPayload = Payload{{"big", stringOfJsonSize(70000)}};
    run.storeRecord(r);
    return run;
}

TEST_F(ExecutionStoreTest, DeletingAFlowsRunsRemovesTheirFoldersOnly)
{
    const QUuid flow = addFlow("Doomed");
    const QUuid keep = addFlow("Kept");
    const ExecutionRun doomed = runWithBlob(flow);
    const ExecutionRun kept = runWithBlob(keep);
    ASSERT_TRUE(m_store.save(doomed).has_value());
    ASSERT_TRUE(m_store.save(kept).has_value());
    const QString stray = runBlobFolder(blobRoot(), QUuid::createUuid());
    ASSERT_TRUE(QDir().mkpath(stray));
    ASSERT_TRUE(QFileInfo::exists(runBlobFolder(blobRoot(), doomed.id)));

    ASSERT_TRUE(m_store.deleteRuns(flow).has_value());
    EXPECT_EQ(m_store.runCount(flow), 0);
    EXPECT_FALSE(QFileInfo::exists(runBlobFolder(blobRoot(), doomed.id)));
    EXPECT_TRUE(QFileInfo::exists(runBlobFolder(blobRoot(), kept.id)));
    EXPECT_TRUE(QFileInfo::exists(stray));
    EXPECT_EQ(m_store.runCount(keep), 1);
    EXPECT_TRUE(m_store.deleteRuns(QUuid::createUuid()).has_value());
}

TEST_F(ExecutionStoreTest, OrphanedRunsAndCascadedDeletesLoseTheirFolders)
{
    const QUuid kept = addFlow("Kept");
    const QUuid cascaded = addFlow("Deleted with its runs");
    const QUuid orphaned = addFlow("Deleted behind the store's back");
    const ExecutionRun keptRun = runWithBlob(kept);
    const ExecutionRun cascadedRun = runWithBlob(cascaded);
    const ExecutionRun orphanRun = runWithBlob(orphaned);
    for (const auto& run : {keptRun, cascadedRun, orphanRun})
        ASSERT_TRUE(m_store.save(run).has_value());

    // A link in a run folder's place must not take the linked folder's files along.
    const QString target = m_db.folder() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(target));
    QFile(target + "/precious.txt").open(QIODevice::WriteOnly);
    const QUuid linkedID = QUuid::createUuid();
    ASSERT_TRUE(QFile::link(target, runBlobFolder(blobRoot(), linkedID)));
    const QString notARun = blobRoot() + "/notes";
    ASSERT_TRUE(QDir().mkpath(notARun));
    // A folder without a row that was just made may belong to a save in
    // progress (in this process or another): it stays until it is old.
    const QString youngStray = runBlobFolder(blobRoot(), QUuid::createUuid());
    ASSERT_TRUE(QDir().mkpath(youngStray));

    execute(QStringLiteral("DELETE FROM workflows WHERE id = '%1'").arg(uuidText(cascaded)));   // cascades
    execute("PRAGMA foreign_keys=OFF");
    execute(QStringLiteral("DELETE FROM workflows WHERE id = '%1'").arg(uuidText(orphaned)));
    execute("PRAGMA foreign_keys=ON");
    ASSERT_TRUE(QFileInfo::exists(runBlobFolder(blobRoot(), cascadedRun.id)));

    // Not old enough yet: the cascaded run's folder and the link stay; the
    // orphaned run's row goes with its folder at once.
    const auto justYounger = ExecutionStore::kLeftoverRunFolderAge - std::chrono::seconds(30);
    makeOlder(runBlobFolder(blobRoot(), cascadedRun.id), justYounger);
    ASSERT_TRUE(m_store.deleteOrphanedRuns().has_value());
    EXPECT_EQ(texts("SELECT id FROM executions"), QStringList{uuidText(keptRun.id)});
    EXPECT_FALSE(QFileInfo::exists(runBlobFolder(blobRoot(), orphanRun.id)));
    EXPECT_TRUE(QFileInfo::exists(runBlobFolder(blobRoot(), cascadedRun.id)));
    EXPECT_TRUE(QFileInfo(runBlobFolder(blobRoot(), linkedID)).isSymLink());

    const auto older = ExecutionStore::kLeftoverRunFolderAge + std::chrono::seconds(30);
    for (const QUuid& id : {keptRun.id, cascadedRun.id, linkedID})
        makeOlder(runBlobFolder(blobRoot(), id), older);
    ASSERT_TRUE(m_store.deleteOrphanedRuns().has_value());
    EXPECT_TRUE(QFileInfo::exists(runBlobFolder(blobRoot(), keptRun.id)));
    EXPECT_FALSE(QFileInfo::exists(runBlobFolder(blobRoot(), cascadedRun.id)));
    EXPECT_FALSE(QFileInfo(runBlobFolder(blobRoot(), linkedID)).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target + "/precious.txt"));
    EXPECT_TRUE(QFileInfo::exists(notARun));
    EXPECT_TRUE(QFileInfo::exists(youngStray));
}

TEST_F(ExecutionStoreTest, SavingThroughTheEngineInterfaceReportsFailuresAsText)
{
    ExecutionRunSaving& saving = m_store;
    const ExecutionRun run = ExecutionRun::started(QUuid::createUuid(), kStart);
    EXPECT_TRUE(saving.saveRun(run).has_value());

    execute("DROP TABLE executions");
    auto failed = saving.saveRun(run);
    ASSERT_FALSE(failed.has_value());
    EXPECT_TRUE(failed.error().startsWith("Query failed: ")) << failed.error().toStdString();
}

// The leftover-folder sweep must never take the folder of a save in progress:
// every run saved while sweeps run keeps its files.
TEST_F(ExecutionStoreTest, SweepsNeverTakeTheFoldersOfConcurrentSaves)
{
    const QUuid flow = addFlow("Busy");
    QList<ExecutionRun> saved;
    for (int i = 0; i < 20; ++i)
        saved << runWithBlob(flow);
    std::atomic<bool> saving{true};
    std::thread sweeper([&] {
        while (saving.load())
            EXPECT_TRUE(m_store.deleteOrphanedRuns().has_value());
    });
    for (const ExecutionRun& run : saved)
        EXPECT_TRUE(m_store.save(run).has_value());
    saving.store(false);
    sweeper.join();
    for (const ExecutionRun& run : saved) {
        const ExecutionRun loaded = m_store.loadBlobs(reloaded(run.id));
        EXPECT_EQ(loaded.nodeResults.begin()->outputPayload, run.nodeResults.begin()->outputPayload);
    }
}

} // namespace

// Runs an earlier process left "running" end as failed at the next start,
// each with the moment it was last known to go on and a record that says the
// application ended during it; finished runs stay as they were, and the
// history, the counts and the samples read them as failed from then on.
TEST_F(ExecutionStoreTest, RunsLeftRunningByAnEarlierProcessEndAsInterrupted)
{
    const QUuid flow = addFlow("Interrupted");
    // Killed in its second node: the trigger's record ended, the next not.
    ExecutionRun midway = ExecutionRun::started(flow, kStart);
    NodeExecutionRecord trigger = record("Webhook", NodeExecutionStatus::success(), kStart);
    trigger.outputPayload = Payload{{"order", PayloadValue::number(42)}};
    midway.storeRecord(trigger);
    NodeExecutionRecord going = NodeExecutionRecord::started(QUuid::createUuid(), "Copy", "action.example",
                                                             kStart.addSecs(2));
    going.inputPayload = trigger.outputPayload;
    midway.storeRecord(going);
    ASSERT_TRUE(m_store.save(midway).has_value());
    // Killed before its first node: the running record saved as it started.
    const ExecutionRun placeholder = savedRun(flow, kStart.addSecs(10), ExecutionRunStatus::Running, std::nullopt);
    const ExecutionRun finished = savedRun(flow, kStart.addSecs(20), ExecutionRunStatus::Completed);
    const ExecutionRun cancelled = savedRun(flow, kStart.addSecs(30), ExecutionRunStatus::Cancelled);

    // The next process, a day later.
    m_db.reopen();
    ExecutionStore next(m_db.manager(), blobRoot());
    const QDateTime now = kStart.addDays(1);
    const auto ended = next.endInterruptedRuns(now);
    ASSERT_TRUE(ended.has_value()) << ended.error().errorDescription().toStdString();
    EXPECT_EQ(*ended, 2);

    const auto rebuilt = [&](const QUuid& id) {
        const auto summary = next.run(id);
        EXPECT_TRUE(summary.has_value() && summary->has_value());
        return ExecutionStore::makeRun(summary.value().value_or(ExecutionRunSummary{}));
    };
    const ExecutionRun midwayAfter = rebuilt(midway.id);
    EXPECT_EQ(midwayAfter.status, ExecutionRunStatus::Failed);
    EXPECT_EQ(midwayAfter.endTime, going.startTime);
    ASSERT_EQ(midwayAfter.nodeResults.size(), 2);
    const NodeExecutionRecord& stopped = midwayAfter.nodeResults.value(going.nodeID);
    EXPECT_EQ(nodeStatusWord(stopped.status), "failed:" + ExecutionStore::interruptedRunMessage());
    EXPECT_EQ(stopped.error, ExecutionStore::interruptedRunMessage());
    EXPECT_EQ(stopped.endTime, going.startTime);
    EXPECT_EQ(stopped.inputPayload, trigger.outputPayload);
    EXPECT_EQ(nodeStatusWord(midwayAfter.nodeResults.value(trigger.nodeID).status), "success");

    const ExecutionRun placeholderAfter = rebuilt(placeholder.id);
    EXPECT_EQ(placeholderAfter.status, ExecutionRunStatus::Failed);
    EXPECT_EQ(placeholderAfter.endTime, placeholder.startTime);
    ASSERT_EQ(placeholderAfter.nodeResults.size(), 1);
    EXPECT_EQ(placeholderAfter.nodeResults.begin()->error, ExecutionStore::interruptedRunMessage());

    for (const ExecutionRun& kept : {finished, cancelled}) {
        EXPECT_EQ(rebuilt(kept.id).status, kept.status);
        EXPECT_EQ(rebuilt(kept.id).endTime, kept.endTime);
    }
    EXPECT_EQ(next.failureCounts().value_or(QHash<QUuid, qint64>()).value(flow), 2);
    EXPECT_TRUE(texts("SELECT id FROM executions WHERE status = 'running'").isEmpty());
    EXPECT_EQ(next.endInterruptedRuns(now.addSecs(5)).value_or(-1), 0);
}
