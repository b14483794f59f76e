// The library in the real main window, with every listener the window
// connects (the sidebar's counts, the card grid, the tray and the palette's
// flow switcher): the paths that leave an edited flow and bring the library
// back, which reloads it and refreshes the flows the editor changed.
#include "app/ferrowispsapp.h"
#include "app/mainwindow.h"

#include "catalog/nodetypeids.h"
#include "model/workflow.h"
#include "ui/common/approuter.h"
#include "ui/editorscreen/contentview.h"
#include "ui/editorscreen/editorheaderbar.h"
#include "ui/library/homeviewmodel.h"
#include "ui/sidebar/flowswitcherview.h"
#include "ui/sidebar/nodetypesidebarview.h"

#include "support/fakeportal.h"

#include <QAbstractButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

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
        ASSERT_EQ(app.homeVM().importWorkflows(flows), flows.size());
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
    void expectWholeLibrary()
    {
        const HomeViewModel::FilterCounts counts = app.homeVM().filterCounts();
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

}  // namespace
