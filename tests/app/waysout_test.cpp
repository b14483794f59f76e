// What the user typed is kept, whichever way they leave: a value typed into
// any field of the open flow's inspector or header reaches the stored flow
// before the screen goes, the flow is stored or run; every way out asks while
// an edit is not stored; and an edit not stored is tried again until it is.
// The real application under the test flag: its windows, editor screens and
// inspector widgets (offscreen), and the test database (a real SQLite file).

#include "app/ferrowispsapp.h"
#include "app/appservices.h"
#include "app/mainwindow.h"
#include "catalog/nodetypeids.h"
#include "model/flowfolder.h"
#include "model/workflow.h"
#include "store/unstorededits.h"
#include "store/workflowstore.h"
#include "ui/common/approuter.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/editorscreen/contentview.h"
#include "ui/editorscreen/editorheaderbar.h"
#include "ui/editorscreen/editorpresenter.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/libraryimport.h"
#include "ui/menubar/trayicon.h"
#include "support/fakeportal.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <random>
#include <utility>

namespace {

// The kinds of field a flow's screen offers: one that hands its value over
// only once it is whole (a number), and those that do at each keystroke.
enum class FieldKind { number, text, area, flowName };

// A desktop tray whose menu the test reaches.
struct MenuTray final : TrayIcon {
    bool isAvailable() const override { return true; }
    void setIcon(const QIcon&) override { }
    void setToolTip(const QString&) override { }
    void setContextMenu(QMenu* shown) override { menu = shown; }
    void setVisible(bool) override { }
    QRect geometry() const override { return {}; }
    QPoint activationPoint() const override { return {}; }
    QPointer<QMenu> menu;
};

// What a flow must hold once its edits are stored.
struct FlowValue {
    QString name;
    double seconds = 1;
    QString templateText;
    QString outputKey = QStringLiteral("text");
    bool operator==(const FlowValue&) const = default;
};

std::ostream& operator<<(std::ostream& out, const FlowValue& value)
{
    return out << '{' << value.name.toStdString() << ", " << value.seconds << ", \""
               << value.templateText.toStdString() << "\", \"" << value.outputKey.toStdString() << "\"}";
}

// The application with one window shown and active, quits asked of the test.
struct WaysOutTest : ::testing::Test {
    WaysOutTest()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        app.start();
        app.askToQuitAnyway = [this](const QString& unsaved, QWidget*) {
            asked << unsaved;
            return quitAnyway;
        };
        showWindow();
        EXPECT_TRUE(waitUntil([&] { return !app.homeVM().isLoading(); }));
    }
    ~WaysOutTest() override
    {
        quitAnyway = true;
        // A flow left failing must not hold the test's next application.
        for (const UnstoredEdits::Entry& entry : app.services().unstoredEdits().entries())
            if (Workflow* flow = app.homeVM().workflow(entry.id))
                flow->setFolderID(std::nullopt);
        app.router().goHome();
        (void)app.services().unstoredEdits().storeNow();
        if (window)
            window->close();
        QApplication::setQuitOnLastWindowClosed(true);
    }

    void showWindow()
    {
        window = app.newMainWindow();
        window->show();
        QApplication::setActiveWindow(window);
    }

    // A stored flow of a Delay and a Template node.
    Workflow* addFlow(const QString& name)
    {
        Workflow flow(QUuid::createUuid(), name);
        flow.addNode(NodeTypeID::actionDelay, QPointF(0, 0));
        flow.addNode(NodeTypeID::transformerTemplate, QPointF(260, 0));
        app.homeVM().import().importWorkflows({flow.snapshot()});
        return app.homeVM().workflow(flow.id());
    }

    static QUuid nodeOf(const Workflow& flow, const QString& type)
    {
        for (const WorkflowNodePtr& node : flow.nodes())
            if (node->typeID() == type)
                return node->id();
        return {};
    }

    static FlowValue valueOf(const Workflow& flow)
    {
        FlowValue value{.name = flow.name()};
        for (const WorkflowNodePtr& node : flow.nodes()) {
            const AnyCodable::Map& config = node->config();
            if (node->typeID() == NodeTypeID::actionDelay)
                value.seconds = config.value(QStringLiteral("seconds"), AnyCodable(1.0)).doubleValue().value_or(1.0);
            else if (node->typeID() == NodeTypeID::transformerTemplate) {
                value.templateText = config.value(QStringLiteral("template")).stringValue().value_or(QString());
                value.outputKey = config.value(QStringLiteral("outputKey"), AnyCodable(QStringLiteral("text")))
                                      .stringValue()
                                      .value_or(QString());
            }
        }
        return value;
    }

    // The flow as the database holds it now; none when it is not there.
    std::optional<FlowValue> stored(const QUuid& id)
    {
        WorkflowStore store(app.services().database());
        auto flow = store.workflow(id);
        if (!flow || !*flow)
            return std::nullopt;
        return valueOf(**flow);
    }

    // The visible widget of the open screen's inspector for the field.
    template <typename Widget>
    Widget* inspectorField(const QString& rowOrName)
    {
        QWidget* panel = window->editor() ? window->editor()->inspectorPanel() : nullptr;
        if (!panel)
            return nullptr;
        for (QWidget* row : panel->findChildren<QWidget*>(rowOrName))
            if (row->isVisible()) {
                if (auto* widget = qobject_cast<Widget*>(row))
                    return widget;
                for (Widget* widget : row->findChildren<Widget*>())
                    if (widget->isVisible())
                        return widget;
            }
        return nullptr;
    }

    // Types `text` over what the field holds, the focus left in it. The
    // field the kind names must show (its node selected). False otherwise.
    bool typeInto(FieldKind kind, const QString& text)
    {
        QWidget* field = nullptr;
        switch (kind) {
        case FieldKind::number: field = inspectorField<QLineEdit>(QStringLiteral("numberField")); break;
        case FieldKind::text: field = inspectorField<QLineEdit>(QStringLiteral("fieldRow:outputKey")); break;
        case FieldKind::area: field = inspectorField<QPlainTextEdit>(QStringLiteral("fieldRow:template")); break;
        case FieldKind::flowName:
            field = window->editor() ? static_cast<QWidget*>(window->editor()->header()->nameField()) : nullptr;
            break;
        }
        if (!field)
            return false;
        field->setFocus(Qt::MouseFocusReason);
        if (!field->hasFocus())
            return false;
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        return field->hasFocus();
    }

    FerrowispsApp app{FerrowispsApp::Options{.testRun = true}};
    QPointer<MainWindow> window;
    QStringList asked;
    bool quitAnyway = false;
};

}  // namespace

// A number typed into its field, the focus still in it: the number hands its
// value over only as the focus leaves it, and each of these reaches the flow
// first. Back, Ctrl+[, a switch to another flow, Ctrl+W and a quit store it;
// Ctrl+R runs it.
TEST_F(WaysOutTest, ATypedNumberReachesTheFlowBeforeAnythingLeavesStoresOrRunsIt)
{
    const QStringList ways = {"Back", "Ctrl+[", "switch", "Ctrl+W", "quit", "Ctrl+R"};
    for (const QString& way : ways) {
        SCOPED_TRACE(way.toStdString());
        Workflow* flow = addFlow(QStringLiteral("Typed ") + way);
        Workflow* other = addFlow(QStringLiteral("Other ") + way);
        ASSERT_TRUE(flow && other);
        const QUuid id = flow->id();
        app.router().open(flow);
        ASSERT_TRUE(window->editor());
        window->flowModel()->selection().setNodeIDs({nodeOf(*flow, NodeTypeID::actionDelay)});
        const QString typed = QLocale().toString(0.02, 'f', 2);
        ASSERT_TRUE(typeInto(FieldKind::number, typed));
        ASSERT_EQ(valueOf(*flow).seconds, 1) << "handed over before the focus left";

        if (way == "Back") {
            window->editor()->presenter().goBack();
        } else if (way == "Ctrl+[") {
            QTest::keyClick(window, Qt::Key_BracketLeft, Qt::ControlModifier);
            ASSERT_FALSE(window->editor()) << "the shortcut did not go back";
        } else if (way == "switch") {
            app.router().open(other);
        } else if (way == "Ctrl+W") {
            QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
            ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));
            showWindow();
        } else if (way == "quit") {
            EXPECT_TRUE(app.mayQuit());
        } else if (way == "Ctrl+R") {
            window->editor()->presenter().runFromShortcut();
            EXPECT_EQ(valueOf(*flow).seconds, 0.02) << "the run took the flow without the typed number";
            WorkflowViewModel* model = window->flowModel();
            ASSERT_TRUE(waitUntil([&] { return !model->session().isRunning(); }));
            app.router().goHome();
        }
        EXPECT_EQ(stored(id).value_or(FlowValue{}).seconds, 0.02);
        EXPECT_TRUE(asked.isEmpty());
        app.router().goHome();
    }
}

// With an edit the store cannot take, every way out asks, from the library
// too (the editor gone): the window's Quit, Ctrl+Q in the settings window,
// the tray's Quit and closing the last window. "Don't Quit" keeps all, and
// the edit is tried again until it is stored; then nothing asks.
TEST_F(WaysOutTest, EveryWayOutAsksWhileAnEditIsNotStored)
{
    Workflow* flow = addFlow(QStringLiteral("Refused"));
    ASSERT_TRUE(flow);
    const QUuid id = flow->id();
    auto tray = std::make_unique<MenuTray>();
    MenuTray* trayIcon = tray.get();
    app.installStatusItem(std::move(tray));
    QApplication::setQuitOnLastWindowClosed(true);

    // A folder the database does not know: every write of the flow fails.
    const QUuid folderID = QUuid::createUuid();
    flow->setFolderID(folderID);
    app.router().open(flow);
    window->editor()->presenter().editName(QStringLiteral("Refused, renamed"));
    app.router().goHome();
    ASSERT_TRUE(app.homeVM().errorMessage());
    ASSERT_TRUE(app.services().unstoredEdits().reason(id));

    const auto quitFromSettings = [&] {
        app.openSettings();
        QApplication::setActiveWindow(app.settingsWindow());
        QTest::keyClick(app.settingsWindow(), Qt::Key_Q, Qt::ControlModifier);
        app.settingsWindow()->close();
        QApplication::setActiveWindow(window);
    };
    const auto quitFromTray = [&] {
        ASSERT_TRUE(trayIcon->menu);
        QAction* quit = nullptr;
        for (QAction* action : trayIcon->menu->actions())
            if (action->text().contains(QStringLiteral("Quit")))
                quit = action;
        ASSERT_TRUE(quit);
        quit->trigger();
    };
    const auto closeLastWindow = [&] {
        window->close();
        EXPECT_TRUE(window->isVisible()) << "closed without a word";
    };
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"the window's Quit", [&] {
             for (QAction* action : window->findChildren<QAction*>())
                 if (action->text() == QStringLiteral("Quit Ferrowisps"))
                     action->trigger();
         }},
        {"Ctrl+Q in the settings", quitFromSettings},
        {"the tray's Quit", quitFromTray},
        {"closing the last window", closeLastWindow},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        asked.clear();
        QApplication::setActiveWindow(window);
        way();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked.first().contains(QStringLiteral("\u201CRefused, renamed\u201D"))) << asked.first().toStdString();
    }
    QApplication::setQuitOnLastWindowClosed(false);

    // Opened again, the flow says its edit is not stored.
    app.router().open(flow);
    ASSERT_TRUE(window->flowModel()->lastError());
    EXPECT_TRUE(window->flowModel()->lastError()->startsWith(QStringLiteral("The flow could not be saved")));
    app.router().goHome();

    // The store takes it again (the folder is there now): the next retry
    // stores the edit though no editor shows it, and nothing asks.
    WorkflowStore store(app.services().database());
    ASSERT_TRUE(store.saveFolder(FlowFolder(folderID, QStringLiteral("Work"), QStringLiteral("#336699"), 0,
                                            QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc())));
    ASSERT_TRUE(waitUntil([&] { return app.services().unstoredEdits().isEmpty(); }))
        << "no retry came within the wait";
    EXPECT_EQ(stored(id).value_or(FlowValue{}).name, QStringLiteral("Refused, renamed"));
    asked.clear();
    EXPECT_TRUE(app.mayQuit());
    EXPECT_TRUE(asked.isEmpty());
}

// Where nobody can be asked (a termination signal, the session ending), the
// edits not stored are written beside the database as the application ends,
// and the next start puts them back and says so.
TEST_F(WaysOutTest, AnEditNobodyCouldBeAskedAboutIsPutBackAtTheNextStart)
{
    Workflow* flow = addFlow(QStringLiteral("Ended"));
    ASSERT_TRUE(flow);
    const QUuid id = flow->id();
    flow->setFolderID(QUuid::createUuid());
    app.router().open(flow);
    window->flowModel()->selection().setNodeIDs({nodeOf(*flow, NodeTypeID::actionDelay)});
    ASSERT_TRUE(typeInto(FieldKind::number, QLocale().toString(0.03, 'f', 2)));
    // As a termination signal quits: no question, the quit's steps run.
    app.runTerminationSteps();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(stored(id).value_or(FlowValue{}).seconds, 1);
    const QString aside = UnstoredEdits::asideFile(app.services().database());
    ASSERT_TRUE(QFile::exists(aside));

    // The next start (its database set up): the folder the flow named is
    // gone with the session here, so the flow comes back without it.
    FerrowispsApp next{FerrowispsApp::Options{.testRun = true}};
    WorkflowStore store(next.services().database());
    store.saveFolder(FlowFolder(*flow->folderID(), QStringLiteral("Kept"), QStringLiteral("#336699"), 0,
                                QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc()))
        .value();
    next.restoreUnstoredEdits();
    EXPECT_EQ(stored(id).value_or(FlowValue{}).seconds, 0.03);
    EXPECT_FALSE(QFile::exists(aside));
    ASSERT_TRUE(next.homeVM().errorMessage());
    EXPECT_TRUE(next.homeVM().errorMessage()->contains(QStringLiteral("\u201CEnded\u201D")));
    flow->setFolderID(std::nullopt);
}

// Random sequences of what a user does on the open flow's screen (typing into
// each kind of field, Back, Ctrl+[, Ctrl+W, Ctrl+R, a switch, another node, a
// flow deleted from its editor, a save failing and the store taking it again,
// a quit) against a model of what each flow must hold: whenever an edit left,
// was stored or run, the database holds what was typed, or the edit is kept
// and tried again (and a quit asks); a deleted flow stays deleted. Set
// FERROWISPS_WAYSOUT_SEED to replay a sequence.
TEST_F(WaysOutTest, WhatIsTypedIsKeptWhateverTheUserDoes)
{
    const unsigned seed = qEnvironmentVariableIsSet("FERROWISPS_WAYSOUT_SEED")
                              ? unsigned(qEnvironmentVariableIntValue("FERROWISPS_WAYSOUT_SEED"))
                              : 9201u;
    SCOPED_TRACE("seed " + std::to_string(seed) + " (FERROWISPS_WAYSOUT_SEED replays it)");
    std::mt19937 random(seed);
    const auto pick = [&random](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };

    QList<QUuid> ids;
    QHash<QUuid, FlowValue> model;
    QSet<QUuid> deleted;
    // The folders the flows name while the store refuses their writes; made
    // when it takes them again.
    QList<QUuid> brokenFolders;
    bool failing = false;
    const auto makeFolders = [&] {
        WorkflowStore store(app.services().database());
        for (const QUuid& folder : std::exchange(brokenFolders, {}))
            ASSERT_TRUE(store.saveFolder(FlowFolder(folder, QStringLiteral("Back"), QStringLiteral("#336699"), 0,
                                                    QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc())));
    };
    for (int n = 0; n < 3; ++n) {
        Workflow* flow = addFlow(QStringLiteral("Flow %1").arg(n));
        ASSERT_TRUE(flow);
        ids << flow->id();
        model.insert(flow->id(), valueOf(*flow));
    }
    const auto live = [&](const QUuid& id) { return app.homeVM().workflow(id); };
    const auto openID = [&]() -> std::optional<QUuid> {
        if (Workflow* open = app.router().selectedWorkflow())
            return open->id();
        return std::nullopt;
    };
    // Every edit of the flow is stored, or kept to be tried again while the
    // store refuses it.
    const auto check = [&](const QUuid& id, const char* after) {
        SCOPED_TRACE(after);
        if (deleted.contains(id)) {
            EXPECT_EQ(stored(id), std::nullopt) << "a deleted flow came back";
            return;
        }
        const std::optional<FlowValue> now = stored(id);
        if (now == model[id])
            return;
        EXPECT_TRUE(failing && app.services().unstoredEdits().reason(id))
            << "lost: stored " << now.value_or(FlowValue{}) << ", typed " << model[id];
    };
    const auto checkAll = [&](const char* after) {
        for (const QUuid& id : ids)
            if (id != openID())
                check(id, after);
    };
    const auto waitForRun = [&] {
        if (WorkflowViewModel* model = window->flowModel())
            ASSERT_TRUE(waitUntil([&] { return !model->session().isRunning(); }));
    };

    for (int step = 0; step < 60; ++step) {
        const std::optional<QUuid> open = openID();
        const int action = pick(11);
        SCOPED_TRACE("step " + std::to_string(step) + ", action " + std::to_string(action));
        if (!open && action != 9 && action != 10) {
            QList<QUuid> present;
            for (const QUuid& id : ids)
                if (!deleted.contains(id))
                    present << id;
            if (present.isEmpty())
                break;
            app.router().open(live(present[pick(int(present.size()))]));
            continue;
        }
        switch (action) {
        case 0: case 1: case 2: case 3: {  // typing into a field
            const auto kind = FieldKind(action);
            Workflow* flow = live(*open);
            const QString nodeType = kind == FieldKind::number ? NodeTypeID::actionDelay : NodeTypeID::transformerTemplate;
            if (kind != FieldKind::flowName)
                window->flowModel()->selection().setNodeIDs({nodeOf(*flow, nodeType)});
            FlowValue& value = model[*open];
            const int n = 1 + pick(9);
            QString typed;
            switch (kind) {
            case FieldKind::number: typed = QLocale().toString(n / 100.0, 'f', 2); value.seconds = n / 100.0; break;
            case FieldKind::text: typed = QStringLiteral("key%1").arg(n); value.outputKey = typed; break;
            case FieldKind::area: typed = QStringLiteral("Hello %1").arg(n); value.templateText = typed; break;
            case FieldKind::flowName: typed = QStringLiteral("Named %1").arg(n); value.name = typed; break;
            }
            ASSERT_TRUE(typeInto(kind, typed));
            break;
        }
        case 4:  // Back, with the button or Ctrl+[
            if (pick(2))
                window->editor()->presenter().goBack();
            else
                window->backToHomeAction()->trigger();
            check(*open, "Back");
            break;
        case 5: {  // another node than the one selected
            const QUuid delay = nodeOf(*live(*open), NodeTypeID::actionDelay);
            const bool onDelay = window->flowModel()->selection().nodeIDs().contains(delay);
            window->flowModel()->selection().setNodeIDs(
                {onDelay ? nodeOf(*live(*open), NodeTypeID::transformerTemplate) : delay});
            EXPECT_EQ(valueOf(*live(*open)), model[*open]) << "another node dropped what was typed";
            break;
        }
        case 6: {  // Ctrl+R, then a switch to another flow
            window->editor()->presenter().runFromShortcut();
            EXPECT_EQ(valueOf(*live(*open)), model[*open]) << "the run took the flow without what was typed";
            waitForRun();
            const QUuid next = ids[pick(int(ids.size()))];
            if (!deleted.contains(next) && next != *open) {
                app.router().open(live(next));
                check(*open, "a switch");
            }
            break;
        }
        case 7:  // Ctrl+W: the window goes, a new one opens the flow again
            QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ASSERT_TRUE(waitUntil([&] { return window.isNull(); }));
            check(*open, "Ctrl+W");
            showWindow();
            break;
        case 8:  // Delete Flow from its editor
            waitForRun();
            ASSERT_TRUE(window->editor()->presenter().deleteFlow());
            deleted.insert(*open);
            check(*open, "the delete");
            break;
        case 9:  // the store refuses the next writes of every flow, or takes them again
            if (!failing) {
                failing = true;
                brokenFolders << QUuid::createUuid();
                for (const QUuid& id : ids)
                    if (Workflow* flow = live(id); flow && !deleted.contains(id))
                        flow->setFolderID(brokenFolders.last());
            } else {
                failing = false;
                makeFolders();
                // As the retries' timer would, once.
                (void)app.services().unstoredEdits().storeNow();
                checkAll("the store taking writes again");
            }
            break;
        case 10: {  // a quit, answered "Don't Quit"
            asked.clear();
            const bool quits = app.mayQuit();
            const bool unstored = !app.services().unstoredEdits().isEmpty();
            EXPECT_EQ(quits, !unstored);
            EXPECT_EQ(asked.size(), unstored ? 1 : 0);
            for (const QUuid& id : ids)
                check(id, "a quit");
            break;
        }
        }
    }
    app.router().goHome();
    failing = false;
    makeFolders();
    EXPECT_EQ(app.services().unstoredEdits().storeNow(), std::nullopt);
    for (const QUuid& id : ids)
        check(id, "the end");
    if (HasFailure())
        std::cerr << "WhatIsTypedIsKeptWhateverTheUserDoes failed with seed " << seed << '\n';
}
