// The library in the real main window, with every listener the window
// connects (the sidebar's counts, the card grid, the tray and the palette's
// flow switcher): the paths that leave an edited flow and bring the library
// back, which reloads it and refreshes the flows the editor changed.
#include "app/ferrowispsapp.h"
#include "app/mainwindow.h"

#include "app/appservices.h"
#include "catalog/nodetypeids.h"
#include "model/uuidtext.h"
#include "model/workflow.h"
#include "store/workflowstore.h"
#include "triggers/triggercoordinator.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/workflowcanvasview.h"
#include "ui/common/approuter.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/editorscreen/contentview.h"
#include "ui/editorscreen/editorheaderbar.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/libraryimport.h"
#include "ui/library/librarystoreworker.h"
#include "ui/sidebar/flowswitcherview.h"
#include "ui/sidebar/nodetypecard.h"
#include "ui/sidebar/nodetypesidebarview.h"

#include "support/fakeportal.h"

#include <QAbstractButton>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

WorkflowSnapshot scheduled(const QString& name)
{
    Workflow flow(QUuid::createUuid(), name);
    flow.addNode(NodeTypeID::triggerSchedule, QPointF(80, 80));
    flow.addNode(NodeTypeID::actionNotification, QPointF(320, 80));
    return flow.snapshot();
}

struct LibraryWindow : ::testing::Test {
    FerrowispsApp app{FerrowispsApp::Options{.testRun = true}};
    MainWindow* window = nullptr;
    QList<WorkflowSnapshot> flows;

    void SetUp() override
    {
        app.start();
        window = app.newMainWindow();
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return !app.homeVM().isLoading(); }));
        for (const QString& name : {"Tidy Downloads", "Morning Briefing", "Webhook to Notes", "Backup Photos"})
            flows << scheduled(QStringLiteral("%1 %2").arg(name).arg(QUuid::createUuid().toString()));
        ASSERT_EQ(app.homeVM().import().importWorkflows(flows), flows.size());
    }
    void TearDown() override
    {
        if (window)
            window->close();
    }

    ContentView* open(const QUuid& id)
    {
        app.router().open(app.homeVM().workflow(id));
        QCoreApplication::processEvents();
        return window->editor();
    }
    void arm(ContentView& editor)
    {
        QTest::mouseClick(editor.header()->armSwitch(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    // Back to the library: it loads again; the answer and whatever the
    // refreshes announce are delivered before the test goes on.
    void back(ContentView& editor)
    {
        QTest::mouseClick(editor.header()->backButton(), Qt::LeftButton);
        ASSERT_EQ(window->editor(), nullptr);
        ASSERT_TRUE(waitUntil([&] { return !app.homeVM().isLoading(); }));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The flow's switch as the library counts it, the coordinator runs it
    // and the store keeps it for the next launch.
    void expectSwitchedOn(const QUuid& id, bool on)
    {
        const Workflow* listed = app.homeVM().workflow(id);
        ASSERT_NE(listed, nullptr);
        EXPECT_EQ(listed->isEnabled(), on) << listed->name().toStdString();
        EXPECT_EQ(app.services().coordinator().armedWorkflowIDs().contains(id), on);
        auto stored = app.services().store().workflow(id);
        ASSERT_TRUE(stored && *stored);
        EXPECT_EQ((*stored)->isEnabled(), on) << "stored";
    }
    void expectWholeLibrary()
    {
        const LibraryLists::FilterCounts counts = app.homeVM().lists().filterCounts();
        EXPECT_EQ(counts.all, app.homeVM().workflowCount());
        for (const WorkflowSnapshot& flow : flows)
            EXPECT_NE(app.homeVM().workflow(flow.id), nullptr) << flow.name.toStdString();
    }
};

TEST_F(LibraryWindow, BackFromAFlowSwitchedOnReloadsTheLibrary)
{
    for (int round = 0; round < 3; ++round) {
        ContentView* editor = open(flows[round].id);
        ASSERT_NE(editor, nullptr);
        arm(*editor);
        EXPECT_TRUE(editor->header()->armSwitch()->isChecked());
        back(*editor);
        expectWholeLibrary();
    }
}

// A new flow built and switched on in the editor is counted as watching
// once the library is back, and is stored as on.
TEST_F(LibraryWindow, ANewFlowSwitchedOnInTheEditorIsWatchingAfterBack)
{
    const LibraryLists::FilterCounts before = app.homeVM().lists().filterCounts();
    QToolButton* newFlow = nullptr;
    for (QToolButton* button : window->findChildren<QToolButton*>())
        if (button->text() == QStringLiteral("New Flow") && button->isVisible())
            newFlow = button;
    ASSERT_NE(newFlow, nullptr);
    QTest::mouseClick(newFlow, Qt::LeftButton);
    QCoreApplication::processEvents();
    ContentView* editor = window->editor();
    ASSERT_NE(editor, nullptr);
    const QUuid id = editor->presenter().workflowVM().workflow().id();

    // A Schedule trigger from the palette, dropped on the canvas.
    auto* palette = qobject_cast<NodeTypeSidebarView*>(window->sidebar());
    ASSERT_NE(palette, nullptr);
    NodeTypeCard* card = palette->card(NodeTypeID::triggerSchedule);
    ASSERT_NE(card, nullptr);
    auto* host = qobject_cast<WorkflowCanvasView*>(editor->canvasArea()->canvas());
    ASSERT_NE(host, nullptr);
    QWidget* viewport = host->canvasView()->viewport();
    std::unique_ptr<QMimeData> data(card->createMimeData());
    const QPoint at = viewport->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    ASSERT_TRUE(drop.isAccepted());
    ASSERT_EQ(editor->presenter().workflowVM().workflow().nodes().size(), 1);

    arm(*editor);
    EXPECT_TRUE(editor->header()->armSwitch()->isChecked());
    back(*editor);
    expectSwitchedOn(id, true);
    EXPECT_EQ(app.homeVM().lists().filterCounts().active, before.active + 1);
    EXPECT_EQ(app.homeVM().lists().filterCounts().drafts, before.drafts);
}

// An existing flow switched on, and one switched off, in the editor keep
// that state through Back and through the flow switcher.
TEST_F(LibraryWindow, TheEditorsSwitchSurvivesBackAndTheFlowSwitcher)
{
    ContentView* editor = open(flows[0].id);
    ASSERT_NE(editor, nullptr);
    arm(*editor);
    back(*editor);
    expectSwitchedOn(flows[0].id, true);

    // Left while a trigger's edit still waits for its trigger to follow.
    editor = open(flows[0].id);
    ASSERT_NE(editor, nullptr);
    WorkflowViewModel& model = editor->presenter().workflowVM();
    QUuid schedule;
    for (const WorkflowNodePtr& node : model.workflow().nodes())
        if (node->typeID() == NodeTypeID::triggerSchedule)
            schedule = node->id();
    model.updateNodeConfig(schedule, QStringLiteral("interval"), QStringLiteral("1h"));
    // What the edit stores is written before the next click is handled, as
    // it is between a person's keystroke and click.
    QCoreApplication::processEvents();
    back(*editor);
    expectSwitchedOn(flows[0].id, true);

    // On from the library, off in the editor.
    app.homeVM().toggleEnabled(flows[1].id);
    // Its write lands first, as it does long before a person has the flow
    // open: the library and the editor store through writers of their own.
    app.homeVM().storeWorker().waitForIdle();
    editor = open(flows[1].id);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->header()->armSwitch()->isChecked());
    arm(*editor);
    EXPECT_FALSE(editor->header()->armSwitch()->isChecked());
    back(*editor);
    expectSwitchedOn(flows[1].id, false);

    // Switched on, then left through the flow switcher, then Back.
    editor = open(flows[2].id);
    ASSERT_NE(editor, nullptr);
    arm(*editor);
    auto* palette = qobject_cast<NodeTypeSidebarView*>(window->sidebar());
    ASSERT_NE(palette, nullptr);
    FlowSwitcherView* switcher = palette->switcher();
    QTest::mouseClick(switcher->button(), Qt::LeftButton);
    ASSERT_TRUE(switcher->showPopover());
    QAbstractButton* row = switcher->rowButton(flows[3].id);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return window->editor() && window->editor()->presenter().workflowVM().workflow().id() == flows[3].id; }));
    editor = window->editor();
    back(*editor);
    expectSwitchedOn(flows[2].id, true);
    expectSwitchedOn(flows[3].id, false);
}

TEST_F(LibraryWindow, BackAfterTheFlowSwitcherReloadsTheLibrary)
{
    ContentView* editor = open(flows[0].id);
    ASSERT_NE(editor, nullptr);
    arm(*editor);
    auto* palette = qobject_cast<NodeTypeSidebarView*>(window->sidebar());
    ASSERT_NE(palette, nullptr);
    FlowSwitcherView* switcher = palette->switcher();
    for (const int next : {1, 2}) {
        QTest::mouseClick(switcher->button(), Qt::LeftButton);
        ASSERT_TRUE(switcher->showPopover());
        QAbstractButton* row = switcher->rowButton(flows[next].id);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return window->editor() && window->editor()->presenter().workflowVM().workflow().id() == flows[next].id; }));
        editor = window->editor();
        arm(*editor);
    }
    back(*editor);
    expectWholeLibrary();
}

// The flow's name as the database file holds it, read by a connection of its
// own: the application's connection would wait for a write under way.
QString nameOnDisk(const QString& path, const QUuid& id)
{
    sqlite3* db = nullptr;
    QString name;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const QByteArray key = uuidText(id).toUtf8();
        if (sqlite3_prepare_v2(db, "SELECT name FROM workflows WHERE id = ?1", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_bind_text(statement, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            name = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return name;
}

// The library reloads as it comes back; the editor's last save must be on
// disk by then, or the reload may read the flow as it was and put that back
// on the flow the editor just left (a large flow, whose save takes a while).
TEST_F(LibraryWindow, BackReloadsTheLibraryOnlyOnceTheEditorsLastSaveIsStored)
{
    const QUuid id = flows[2].id;
    ContentView* editor = open(id);
    ASSERT_NE(editor, nullptr);
    Workflow& flow = editor->presenter().workflowVM().workflow();
    for (int i = 0; i < 300; ++i)
        flow.addNode(NodeTypeID::actionNotification, QPointF(80 + 10 * i, 300));
    const QString renamed = QStringLiteral("Renamed just before Back");
    flow.setName(renamed);

    const QString path = app.services().database().path();
    std::optional<QString> onDiskAtReload;
    const QMetaObject::Connection watch =
        QObject::connect(&app.homeVM(), &HomeViewModel::isLoadingChanged, [&](bool loading) {
            if (loading && !onDiskAtReload)
                onDiskAtReload = nameOnDisk(path, id);
        });
    back(*editor);
    QObject::disconnect(watch);
    EXPECT_EQ(onDiskAtReload.value_or(QStringLiteral("<no reload>")).toStdString(), renamed.toStdString());
    const Workflow* listed = app.homeVM().workflow(id);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->name().toStdString(), renamed.toStdString());
    EXPECT_EQ(listed->nodes().size(), 302);
}

}  // namespace
