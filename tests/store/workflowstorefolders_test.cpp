#include "store/workflowstore.h"

#include "model/uuidtext.h"
#include "store/storedtime.h"
#include "support/manualclock.h"
#include "support/temporarydatabase.h"

#include <gtest/gtest.h>

namespace {

const QDateTime foldersT0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

class WorkflowStoreFoldersTest : public ::testing::Test {
protected:
    // A flow row as a save leaves it, with updated_at at `updatedAt`.
    QUuid insertFlow(double updatedAt, const QUuid& folder = {})
    {
        const QUuid id = QUuid::createUuid();
        auto session = database.session();
        auto statement = session.prepare("INSERT INTO workflows (id, name, created_at, updated_at, folder_id)"
                                         " VALUES (?1, 'flow', 0, ?2, ?3)");
        EXPECT_TRUE(statement.has_value());
        statement->bindId(1, id).bindDouble(2, updatedAt).bindOptionalId(3, folder);
        EXPECT_TRUE(statement->run().has_value());
        return id;
    }

    // One column of a flow's row as text ("<null>" for NULL).
    QString flowColumn(const QUuid& id, const char* column)
    {
        auto session = database.session();
        auto statement = session.prepare(QStringLiteral("SELECT %1 FROM workflows WHERE id = ?1").arg(column));
        EXPECT_TRUE(statement.has_value());
        statement->bindId(1, id);
        if (!statement->step().value_or(false))
            return QStringLiteral("<no row>");
        return statement->columnText(0).value_or(QStringLiteral("<null>"));
    }

    std::unique_ptr<FlowFolder> folder(const QString& name, qint64 sortOrder = 0)
    {
        return std::make_unique<FlowFolder>(QUuid::createUuid(), name, QStringLiteral("#FF0000"), sortOrder, foldersT0,
                                            foldersT0);
    }

    TemporaryDatabase database;
    ManualClock clock{foldersT0.addSecs(100)};
    WorkflowStore store{database.manager(), clock};
};

TEST_F(WorkflowStoreFoldersTest, FlagUpdatesWriteTheColumnAndStampTheTime)
{
    struct Case {
        const char* column;
        std::function<std::expected<void, DatabaseError>(WorkflowStore&, const QUuid&)> update;
        const char* written;
        bool stamps;
    };
    const QUuid node = QUuid::createUuid();
    const QString nodeText = node.toString(QUuid::WithoutBraces).toUpper();
    const Case cases[] = {
        // Switching a flow on or off (arming) is no edit of it.
        {"is_enabled", [](WorkflowStore& s, const QUuid& id) { return s.setEnabled(true, id); }, "1", false},
        {"is_favorite", [](WorkflowStore& s, const QUuid& id) { return s.setFavorite(true, id); }, "1", true},
        {"allow_agent_runs", [](WorkflowStore& s, const QUuid& id) { return s.setAllowAgentRuns(true, id); }, "1", true},
        {"is_locked", [](WorkflowStore& s, const QUuid& id) { return s.setLocked(true, id); }, "1", true},
        {"result_node_id", [&](WorkflowStore& s, const QUuid& id) { return s.setResultNodeID(node, id); }, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const QUuid id = insertFlow(5.0);
        clock.advance(1.5);
        ASSERT_TRUE(c.update(store, id).has_value());
        EXPECT_EQ(flowColumn(id, c.column), c.written ? QString(c.written) : nodeText);
        EXPECT_EQ(flowColumn(id, "updated_at").toDouble(), c.stamps ? storedTime(clock.now()) : 5.0);
    }
    const QUuid id = insertFlow(5.0);
    ASSERT_TRUE(store.setResultNodeID(node, id).has_value());
    ASSERT_TRUE(store.setResultNodeID(QUuid(), id).has_value());
    EXPECT_EQ(flowColumn(id, "result_node_id"), "<null>");
    ASSERT_TRUE(store.setEnabled(true, id).has_value());
    ASSERT_TRUE(store.setEnabled(false, id).has_value());
    EXPECT_EQ(flowColumn(id, "is_enabled"), "0");

    // The stamp moves the flow to the front of the library's order.
    const QUuid older = insertFlow(1.0);
    clock.advance(1);
    ASSERT_TRUE(store.setFavorite(true, older).has_value());
    auto flows = store.loadAllSnapshots();
    ASSERT_TRUE(flows.has_value());
    EXPECT_EQ(flows->front().id, older);
    EXPECT_TRUE(flows->front().isFavorite);

    // A flow that is not stored: nothing happens, nothing fails.
    EXPECT_TRUE(store.setLocked(true, QUuid::createUuid()).has_value());
}

TEST_F(WorkflowStoreFoldersTest, FolderMembershipFollowsTheForeignKey)
{
    auto work = folder("Work");
    ASSERT_TRUE(store.saveFolder(*work).has_value());
    const QUuid flow = insertFlow(5.0);
    ASSERT_TRUE(store.setFolderID(work->id(), flow).has_value());
    EXPECT_EQ(flowColumn(flow, "folder_id"), uuidText(work->id()));

    auto missing = store.setFolderID(QUuid::createUuid(), flow);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), DatabaseError::queryFailed("FOREIGN KEY constraint failed"));
    EXPECT_EQ(flowColumn(flow, "folder_id"), uuidText(work->id()));  // kept its folder

    ASSERT_TRUE(store.setFolderID(QUuid(), flow).has_value());
    EXPECT_EQ(flowColumn(flow, "folder_id"), "<null>");
}

TEST_F(WorkflowStoreFoldersTest, DeletingAFolderKeepsItsFlowsWithoutFolder)
{
    auto doomed = folder("Doomed");
    auto kept = folder("Kept");
    ASSERT_TRUE(store.saveFolder(*doomed).has_value());
    ASSERT_TRUE(store.saveFolder(*kept).has_value());
    const QUuid inDoomed = insertFlow(7.25, doomed->id());
    const QUuid inKept = insertFlow(8.5, kept->id());

    ASSERT_TRUE(store.deleteFolder(doomed->id()).has_value());
    EXPECT_EQ(flowColumn(inDoomed, "folder_id"), "<null>");
    EXPECT_EQ(flowColumn(inDoomed, "updated_at"), "7.25");  // not stamped
    EXPECT_EQ(flowColumn(inKept, "folder_id"), uuidText(kept->id()));
    auto folders = store.loadFolders();
    ASSERT_TRUE(folders.has_value());
    ASSERT_EQ(folders->size(), 1u);
    EXPECT_EQ(folders->front()->id(), kept->id());
    EXPECT_TRUE(store.deleteFolder(QUuid::createUuid()).has_value());
}

TEST_F(WorkflowStoreFoldersTest, FoldersRoundTripInSortAndNameOrder)
{
    auto empty = store.loadFolders();
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    std::vector<std::unique_ptr<FlowFolder>> saved;
    saved.push_back(folder("b lower", 1));
    saved.push_back(folder("Zed", 1));      // upper case sorts before lower case
    saved.push_back(folder("Ops' \"stuff\" \u00e9\U0001F4C1", 0));
    saved.push_back(folder("Last", 9'007'199'254'740'993LL));  // beyond a double's exact integers
    saved.push_back(folder("First", -3));
    for (const auto& f : saved)
        ASSERT_TRUE(store.saveFolder(*f).has_value());

    auto loaded = store.loadFolders();
    ASSERT_TRUE(loaded.has_value());
    QStringList names;
    for (const auto& f : *loaded)
        names << f->name();
    EXPECT_EQ(names, QStringList({"First", saved[2]->name(), "Zed", "b lower", "Last"}));
    const FlowFolder& last = *loaded->back();
    EXPECT_EQ(last.id(), saved[3]->id());
    EXPECT_EQ(last.sortOrder(), 9'007'199'254'740'993LL);
    EXPECT_EQ(last.colorHex(), "#FF0000");
    EXPECT_EQ(last.createdAt(), foldersT0);
    EXPECT_EQ(last.updatedAt(), foldersT0);
}

TEST_F(WorkflowStoreFoldersTest, SavingAgainKeepsCreationAndRenameStampsTime)
{
    auto f = folder("Inbox");
    ASSERT_TRUE(store.saveFolder(*f).has_value());
    FlowFolder changed(f->id(), "Inbox 'two'", "#00FF00", 4, foldersT0.addSecs(50), foldersT0.addSecs(60));
    ASSERT_TRUE(store.saveFolder(changed).has_value());
    auto loaded = store.loadFolders();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), 1u);
    EXPECT_EQ(loaded->front()->createdAt(), foldersT0);  // first save's creation time
    EXPECT_EQ(loaded->front()->updatedAt(), foldersT0.addSecs(60));
    EXPECT_EQ(loaded->front()->sortOrder(), 4);

    clock.advance(30);
    ASSERT_TRUE(store.renameFolder(f->id(), "It's renamed").has_value());
    ASSERT_TRUE(store.setFolderColor(f->id(), "not a colour; DROP TABLE flow_folders").has_value());
    loaded = store.loadFolders();
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->front()->name(), "It's renamed");
    EXPECT_EQ(loaded->front()->colorHex(), "not a colour; DROP TABLE flow_folders");
    EXPECT_EQ(loaded->front()->updatedAt(), clock.now());
}

TEST_F(WorkflowStoreFoldersTest, UnusableFolderRowsArePassedOver)
{
    {
        auto session = database.session();
        ASSERT_TRUE(session
                        .execute("INSERT INTO flow_folders VALUES ('not-an-id', 'x', '#1', 0, 0, 0);"
                                 "INSERT INTO flow_folders VALUES ('a0000000-0000-0000-0000-00000000000a',"
                                 " 'lower id', '#2', 2.9, 0, 0);"
                                 "INSERT INTO flow_folders VALUES ('B0000000-0000-0000-0000-00000000000B',"
                                 " 'negative', '#3', -2.9, 0, 0)")
                        .has_value());
    }
    auto loaded = store.loadFolders();
    ASSERT_TRUE(loaded.has_value());
    ASSERT_EQ(loaded->size(), 2u);
    EXPECT_EQ((*loaded)[0]->sortOrder(), -2);  // truncated toward zero
    EXPECT_EQ((*loaded)[1]->sortOrder(), 2);
    EXPECT_EQ((*loaded)[1]->id(), QUuid::fromString(QStringLiteral("A0000000-0000-0000-0000-00000000000A")));
}

} // namespace
