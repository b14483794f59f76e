// The panel on screen (offscreen): what the user's own actions write, that a
// refresh never writes or steals the caret, and the flag writes on a real
// database.

#include "model/runferrowispspec.h"
#include "store/workflowstore.h"
#include "support/screensdir.h"
#include "ui/common/toggleswitch.h"
#include "ui/inspector-kit/sectionheader.h"
#include "ui/inspector/connectioninspectorview.h"
#include "ui/inspector/flowsummaryinspectorview.h"
#include "ui/inspector/inspectorfixture.h"
#include "ui/inspector/nodepanel.h"
#include "ui/inspector/nodesections.h"
#include "ui/inspector/noteinspectorview.h"
#include "ui/special-editors/specialwidgets.h"
#include "ui/special-editors/testinputviews.h"
#include "ui/special-editors/variableslegendview.h"
#include "ui/special-editors/webhookusagecontent.h"
#include "support/movedelivery.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <semaphore>
#include <utility>

namespace {

template <typename T>
T* shown(NodeInspectorView& panel)
{
    if (auto* direct = qobject_cast<T*>(panel.content()))
        return direct;
    if (auto* scroll = qobject_cast<QScrollArea*>(panel.content()))
        return qobject_cast<T*>(scroll->widget());
    return nullptr;
}

std::optional<QUuid> storedResultNode(DatabaseManager& db, const ManualClock& clock, const QUuid& flowID)
{
    WorkflowStore store(db, clock);
    auto flow = store.workflow(flowID);
    if (!flow || !*flow)
        return QUuid::createUuid();  // never a node's id
    return (*flow)->resultNodeID();
}

// A saved flow whose Run Ferrowisp node calls `calledID`.
WorkflowSnapshot callerOf(const QUuid& calledID, const QString& name)
{
    WorkflowSnapshot caller;
    caller.id = QUuid::createUuid();
    caller.name = name;
    WorkflowNodeData node;
    node.id = QUuid::createUuid();
    node.typeID = "action.run_ferrowisp";
    RunFerrowispSpec spec;
    RunFerrowispSpec::Invocation call;
    call.id = QUuid::createUuid();
    call.workflowID = calledID;
    call.namespace_ = "sub";
    spec.invocations = {call};
    node.config.insert("runSpec", AnyCodable(spec.configValue()));
    caller.nodes.insert(node.id, node);
    return caller;
}

}  // namespace

using PanelTest = InspectorFixture;

TEST_F(PanelTest, TypingInTheNameFieldThroughARefreshKeepsFocusAndCaret)
{
    kit.add("A", "test.step");
    NodeInspectorView& inspector = panel();
    inspector.show();
    QApplication::setActiveWindow(&inspector);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&inspector));
    select("A");
    auto* node = shown<NodePanel>(inspector);
    ASSERT_TRUE(node);
    QLineEdit* name = node->header()->nameField();
    EXPECT_EQ(name->text(), "A");
    name->setFocus();
    name->setCursorPosition(1);
    QTest::keyClicks(name, "xy");
    EXPECT_EQ(kit.node("A")->customName(), std::optional<QString>("Axy"));
    // Refreshes from elsewhere: a config edit and a redispatch.
    model->updateNodeConfig(kit.id("A"), "k", AnyCodable(1));
    inspector.redispatch();
    EXPECT_EQ(shown<NodePanel>(inspector), node) << "the same node keeps its view";
    EXPECT_TRUE(name->hasFocus());
    EXPECT_EQ(name->cursorPosition(), 3);
    QTest::keyClick(name, Qt::Key_Z);
    EXPECT_EQ(name->text(), "Axyz");

    // A rename from elsewhere shows without writing back.
    const int undoDepth = int(model->undoManager().canUndo());
    kit.node("A")->setCustomName(QString("Elsewhere"));
    EXPECT_EQ(name->text(), "Elsewhere");
    EXPECT_EQ(int(model->undoManager().canUndo()), undoDepth);
    // Clearing the field stores no name and shows the type's name.
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Delete);
    EXPECT_EQ(kit.node("A")->customName(), std::nullopt);
    EXPECT_EQ(name->text(), "Step");
}

// At the panel's usual width a long name gets a smaller font instead of
// losing its end; a short one keeps the full size. One that no size fits is
// cut with "…" and shows whole in the tooltip; it used to lose its end
// without a mark.
TEST_F(PanelTest, TheNameFitsANarrowPanel)
{
    kit.add("A", "test.step");
    NodeInspectorView& inspector = panel();
    inspector.resize(280, 600);
    inspector.show();
    select("A");
    auto* node = shown<NodePanel>(inspector);
    ASSERT_TRUE(node);
    ElidingLineEdit* name = node->header()->nameField();
    const auto fits = [name] {
        return QFontMetrics(name->font()).horizontalAdvance(name->text()) <= name->contentsRect().width() - 6;
    };
    EXPECT_EQ(name->font().pixelSize(), NodeHeaderView::kNamePixels);
    // Node type names as long as these are shown whole.
    for (const QString& typeName : {QStringLiteral("Directory Changed"), QStringLiteral("Keyboard Shortcut"),
                                    QStringLiteral("Clipboard Changed")}) {
        kit.node("A")->setCustomName(typeName);
        EXPECT_TRUE(fits()) << typeName.toStdString() << ": " << name->font().pixelSize() << " px in "
                            << name->width();
        EXPECT_GE(name->font().pixelSize(), NodeHeaderView::kSmallestNamePixels);
    }
    // A name no font size fits gets the smallest, cut at its end.
    const QString tooLong = QStringLiteral("Directory Changed in the Downloads folder of the shared drive");
    kit.node("A")->setCustomName(tooLong);
    QCoreApplication::processEvents();
    // The panel here is a window of its own, whose first field takes the
    // focus; in the editor the canvas keeps it while a node is selected.
    name->clearFocus();
    EXPECT_EQ(name->font().pixelSize(), NodeHeaderView::kSmallestNamePixels);
    EXPECT_EQ(name->text(), tooLong);
    const QString shown = name->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(tooLong.startsWith(shown.chopped(1)));
    EXPECT_LE(QFontMetrics(name->font()).horizontalAdvance(shown), name->contentsRect().width());
    EXPECT_EQ(name->toolTip(), tooLong);
    EXPECT_TRUE(node->header()->grab().save(screensDir() + "/inspector-long-node-name.png"));
    kit.node("A")->setCustomName(QString("Short"));
    EXPECT_EQ(name->font().pixelSize(), NodeHeaderView::kNamePixels);
    EXPECT_EQ(name->shownText(), "Short");
    EXPECT_EQ(name->toolTip(), QString());
}

TEST_F(PanelTest, TheEnableSwitchMakesOneUndoStepAndANewCanvasTokenPerFlip)
{
    kit.add("A", "test.step");
    NodeInspectorView& inspector = panel();
    select("A");
    auto* node = shown<NodePanel>(inspector);
    ASSERT_TRUE(node);
    ToggleSwitch* enabled = node->header()->enableSwitch();
    EXPECT_TRUE(enabled->isChecked());
    const QUuid token0 = model->canvasRefreshToken();
    enabled->click();
    EXPECT_TRUE(kit.node("A")->isDisabled());
    EXPECT_EQ(node->statusStrip()->strip().kind, StatusStrip::Kind::Disabled);
    EXPECT_EQ(node->header()->model().iconOpacity, 0.45);
    const QUuid token1 = model->canvasRefreshToken();
    EXPECT_NE(token1, token0);
    enabled->click();
    EXPECT_FALSE(kit.node("A")->isDisabled());
    EXPECT_NE(model->canvasRefreshToken(), token1);
    EXPECT_EQ(enabled->toolTip(), "Disable this node");
    model->undoManager().undo(*kit.flow);
    EXPECT_TRUE(kit.node("A")->isDisabled());
    EXPECT_FALSE(enabled->isChecked()) << "undo shows in the switch";
    model->undoManager().undo(*kit.flow);
    EXPECT_FALSE(kit.node("A")->isDisabled());
    EXPECT_FALSE(model->undoManager().canUndo()) << "exactly two steps";
}

TEST_F(PanelTest, HelpOpensTheTypePageThroughTheOpener)
{
    kit.add("A", "test.step");
    NodeInspectorView& inspector = panel();
    inspector.show();
    select("A");
    QToolButton* help = shown<NodePanel>(inspector)->header()->helpButton();
    ASSERT_TRUE(help->isVisible());
    help->click();
    EXPECT_EQ(opener.openedURLs(), QStringList{"http://127.0.0.1:4111/nodes/tests/step.html"});
}

TEST_F(PanelTest, DeleteConnectionRemovesItAndTheSummaryFollows)
{
    kit.add("A", "test.step");
    kit.add("B", "test.step");
    const QUuid ab = kit.connect("A", "B");
    NodeInspectorView& inspector = panel();
    model->selection().setConnectionIDs({ab});
    auto* view = shown<ConnectionInspectorView>(inspector);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->fromName(), std::optional<QString>("A"));
    kit.node("B")->setCustomName(std::nullopt);
    EXPECT_EQ(view->toName(), std::optional<QString>("Step")) << "a rename shows at once";
    view->deleteButton()->click();
    EXPECT_FALSE(kit.flow->connections().contains(ab));
    EXPECT_TRUE(model->selection().connectionIDs().isEmpty());
    EXPECT_FALSE(model->undoManager().canUndo());
    EXPECT_EQ(inspector.shownKind(), InspectorTarget::Kind::Summary);
}

TEST_F(PanelTest, TheNoteWritesItsTextOnEveryKeystroke)
{
    kit.add("N", "note", {{"text", AnyCodable(5)}});
    NodeInspectorView& inspector = panel();
    inspector.show();
    select("N");
    auto* note = shown<NoteInspectorView>(inspector);
    ASSERT_TRUE(note);
    QPlainTextEdit* editor = note->editor();
    EXPECT_EQ(editor->toPlainText(), "") << "a number reads as no text";
    EXPECT_EQ(kit.node("N")->config().value("text"), AnyCodable(5)) << "showing never writes";
    editor->setFocus();
    QTest::keyClicks(editor, "a");
    EXPECT_EQ(kit.node("N")->config().value("text"), AnyCodable(QStringLiteral("a")));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(kit.node("N")->config().value("text"), AnyCodable(QStringLiteral("a\n")));
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(kit.node("N")->config().value("text"), AnyCodable(QString())) << "cleared: the key stays, empty";
}

TEST_F(PanelTest, CopyingTheInstallHintFillsTheClipboardAndShowsTheToast)
{
    NodeTypeDefinition tool;
    tool.id = "test.tool";
    tool.name = "Tool";
    tool.systemDependency = SystemDependency{"ferrowisps-no-such-tool", "sudo apt install no-such-tool", {}};
    types.registerDefinition(tool);
    kit.add("T", "test.tool");
    NodeInspectorView& inspector = panel();
    select("T");
    NodeSectionsView* sections = shown<NodePanel>(inspector)->sections();
    auto* warning = qobject_cast<DependencyWarningView*>(sections->sectionView(NodeSection::MissingDependency));
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->findChild<QLabel*>("dependencyTitle")->text(), "ferrowisps-no-such-tool is required");
    EXPECT_EQ(warning->findChild<QLabel*>("installHint")->text(), "sudo apt install no-such-tool");
    warning->copyButton()->click();
    EXPECT_EQ(clipboard.text, "sudo apt install no-such-tool");
    EXPECT_TRUE(toasts.isVisible());
}

TEST_F(PanelTest, RunScriptAsksOnceCancelWritesNothingAllowWritesBoth)
{
    registerBuiltInNodeTypes(types);
    kit.add("Agent", "ai.agent");
    NodeInspectorView& inspector = panel();
    select("Agent");
    auto* tools = qobject_cast<AgentToolsSectionView*>(
        shown<NodePanel>(inspector)->sections()->sectionView(NodeSection::AgentTools));
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->header()->subtitle(), std::optional<QString>("0/8"));
    ToggleSwitch* script = tools->toolSwitch("tool_run_script");

    presenter.answer = false;
    script->click();
    EXPECT_EQ(presenter.asked.size(), 1);
    EXPECT_EQ(presenter.asked.last().message, "Allow run_script?");
    EXPECT_TRUE(presenter.asked.last().informativeText.contains("on your computer"));
    EXPECT_FALSE(kit.node("Agent")->config().contains("tool_run_script"));
    EXPECT_FALSE(preferences.value(PreferenceKeys::agentRunScriptAcknowledged, false).toBool());
    EXPECT_FALSE(script->isChecked());

    presenter.answer = true;
    script->click();
    EXPECT_EQ(kit.node("Agent")->config().value("tool_run_script"), AnyCodable(true));
    EXPECT_TRUE(preferences.value(PreferenceKeys::agentRunScriptAcknowledged, false).toBool());
    EXPECT_TRUE(script->isChecked());
    EXPECT_EQ(tools->header()->subtitle(), std::optional<QString>("1/8"));

    script->click();  // off never asks
    script->click();  // on again: consent given once for the application
    EXPECT_EQ(presenter.asked.size(), 2);
    EXPECT_EQ(kit.node("Agent")->config().value("tool_run_script"), AnyCodable(true));
    tools->toolSwitch("tool_read_file")->click();
    EXPECT_EQ(kit.node("Agent")->config().value("tool_read_file"), AnyCodable(true));
}

TEST_F(PanelTest, AFieldRowSurvivesRefreshesAndOnlyItsVisibilityRebuildsTheForm)
{
    NodeTypeDefinition form;
    form.id = "test.form";
    form.name = "Form";
    ConfigFieldSchema mode;
    mode.id = "mode";
    mode.label = "Mode";
    ConfigFieldSchema body;
    body.id = "body";
    body.label = "Body";
    body.visibleWhen = VisibilityCondition{"mode", "json", false};
    ConfigFieldSchema header;
    header.id = "h";
    header.label = "H";
    header.group = "Headers";
    form.configSchema = {mode, body, header};
    types.registerDefinition(form);
    kit.add("F", "test.form");
    kit.add("G", "test.form");
    NodeInspectorView& inspector = panel();
    select("F");
    auto* config = qobject_cast<ConfigurationSectionView*>(
        shown<NodePanel>(inspector)->sections()->sectionView(NodeSection::Configuration));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->shownFieldIDs(), QStringList{"mode"});
    EXPECT_EQ(config->ungroupedBottomPadding(), 4);
    FieldRow* modeRow = config->row("mode");
    model->updateNodeConfig(kit.id("F"), "mode", AnyCodable(QStringLiteral("json")));
    EXPECT_EQ(config->shownFieldIDs(), (QStringList{"mode", "body"}));
    EXPECT_EQ(config->row("mode"), modeRow) << "the row being typed in is kept";
    config->groupHeader("Headers")->click();
    EXPECT_EQ(config->shownFieldIDs(), (QStringList{"mode", "body", "h"}));
    EXPECT_EQ(config->row("mode"), modeRow);
    config->header()->click();
    EXPECT_FALSE(uiState->isConfigExpanded()) << "the flag flips at once";
    EXPECT_TRUE(config->shownFieldIDs().isEmpty());
    config->header()->click();

    select("G");
    auto* other = qobject_cast<ConfigurationSectionView*>(
        shown<NodePanel>(inspector)->sections()->sectionView(NodeSection::Configuration));
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->shownFieldIDs().contains("h")) << "an open group stays open for the panel's other nodes";
}

TEST_F(PanelTest, UsedByRowOpensTheFlowAndTheLibraryLoadIsKeyedByFlow)
{
    kit.add("A", "test.step");
    NodeInspectorView& inspector = panel();
    auto* summary = shown<FlowSummaryInspectorView>(inspector);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->figure("NODES"), "1");
    EXPECT_EQ(summary->figure("TRIGGERS"), "");
    const WorkflowSnapshot caller = callerOf(kit.flow->id(), "Caller");

    summary->applyLibrary(QUuid::createUuid(), {caller});
    EXPECT_TRUE(summary->usedBy().isEmpty()) << "a load for another flow is not applied";
    summary->applyLibrary(kit.flow->id(), {caller});
    QAbstractButton* row = summary->usedByRow(caller.id);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->toolTip(), "Open Caller");
    row->click();
    EXPECT_EQ(openedFlows, QList<QUuid>{caller.id});
}

// Names without a place to wrap, the open flow's and a calling flow's, are
// shortened on one line: a 5,000-character name used to widen the summary
// past the panel and push "Lock this flow" out of sight.
TEST_F(PanelTest, LongFlowNamesAreShortenedAndKeepTheSwitchesInSight)
{
    const QString longName(5000, u'W');
    kit.flow->setName(longName);
    NodeInspectorView& inspector = panel();
    inspector.show();
    auto* summary = shown<FlowSummaryInspectorView>(inspector);
    ASSERT_TRUE(summary);
    // The empty library's own load first: it reads through the shared flow
    // list on the read pool and would otherwise land over the list below.
    inspector.storeQueue().waitForIdle();
    reads.waitForIdle();
    QCoreApplication::sendPostedEvents();
    const WorkflowSnapshot caller = callerOf(kit.flow->id(), longName);
    summary->applyLibrary(kit.flow->id(), {caller});
    QCoreApplication::sendPostedEvents();

    QWidget* viewport = summary->viewport();
    EXPECT_LE(summary->widget()->width(), viewport->width());
    for (QWidget* shownPart : {static_cast<QWidget*>(summary->lockSwitch()), static_cast<QWidget*>(summary->usedByRow(caller.id))}) {
        ASSERT_TRUE(shownPart);
        const QRect box(shownPart->mapTo(viewport, QPoint()), shownPart->size());
        EXPECT_TRUE(viewport->rect().contains(box)) << shownPart->metaObject()->className();
    }
    auto* name = summary->findChild<ElidedText*>("flowName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), longName);
    EXPECT_TRUE(name->shownText().endsWith(QChar(0x2026))) << "shortened with an ellipsis";
}

TEST_F(PanelTest, FlagWritesLandInOrderAndTheResultNodeMoves)
{
    NodeTypeDefinition wipe;
    wipe.id = "test.wipe";
    wipe.name = "Wipe";
    wipe.destructiveHint = [](const AnyCodable::Map& config) -> std::optional<DestructiveHint> {
        if (config.value("mode").stringValue() == QStringLiteral("all"))
            return DestructiveHint{std::nullopt, QStringLiteral("Deletes everything.")};
        return std::nullopt;
    };
    types.registerDefinition(wipe);
    WorkflowStore flows(db.manager(), clock);
    kit.add("A", "test.step");
    kit.add("B", "test.step");
    kit.add("W", "test.wipe");
    ASSERT_TRUE(flows.save(*kit.flow).has_value());
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    NodeInspectorView& inspector = panel();
    auto* summary = shown<FlowSummaryInspectorView>(inspector);
    ASSERT_TRUE(summary);
    ASSERT_TRUE(summary->showsExposeRow());
    EXPECT_EQ(summary->exposeExplanationText(), exposeExplanation(false));
    model->updateNodeConfig(kit.id("W"), "mode", AnyCodable(QStringLiteral("all")));
    EXPECT_EQ(summary->exposeExplanationText(), exposeExplanation(true)) << "a node turning destructive shows at once";
    summary->exposeSwitch()->click();
    EXPECT_TRUE(kit.flow->allowAgentRuns());
    for (int i = 0; i < 9; ++i)
        summary->lockSwitch()->click();
    EXPECT_TRUE(kit.flow->isLocked()) << "live at once";
    inspector.storeQueue().waitForIdle();
    auto stored = flows.workflow(kit.flow->id());
    ASSERT_TRUE(stored && *stored);
    EXPECT_TRUE((*stored)->isLocked()) << "the last of nine flips is stored last";
    EXPECT_TRUE((*stored)->allowAgentRuns());

    const auto flipResult = [&](const QString& name) {
        select(name);
        auto* row = qobject_cast<ReturnToAgentSectionView*>(
            shown<NodePanel>(inspector)->sections()->sectionView(NodeSection::ReturnToAgent));
        EXPECT_TRUE(row) << name.toStdString();
        if (row)
            row->toggle()->click();
        return row;
    };
    flipResult("A");
    EXPECT_EQ(kit.flow->resultNodeID(), kit.id("A"));
    auto* rowB = flipResult("B");
    EXPECT_EQ(kit.flow->resultNodeID(), kit.id("B"));
    inspector.storeQueue().waitForIdle();
    EXPECT_EQ(storedResultNode(db.manager(), clock, kit.flow->id()), kit.id("B"));
    rowB->toggle()->click();
    EXPECT_EQ(kit.flow->resultNodeID(), std::nullopt);
    inspector.storeQueue().waitForIdle();
    EXPECT_EQ(storedResultNode(db.manager(), clock, kit.flow->id()), std::nullopt);
}

// The exposure flag is written from the inspector and from the settings'
// exposure list: both go through the flow store's one writer, so a flip made
// here after one made there is stored after it, however busy the writer is.
TEST_F(PanelTest, ExposureFlipsShareTheFlowWriterWithTheSettings)
{
    auto flows = std::make_shared<WorkflowStore>(db.manager(), clock);
    ASSERT_TRUE(flows->save(*kit.flow).has_value());
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    NodeInspectorView& inspector = panel();
    auto* summary = shown<FlowSummaryInspectorView>(inspector);
    ASSERT_TRUE(summary && summary->showsExposeRow());

    // The writer is busy; the settings' list exposes the flow, then the
    // inspector's switch goes on and off again.
    std::binary_semaphore gate{0};
    flowWrites.start([&gate] { gate.acquire(); });
    const QUuid id = kit.flow->id();
    flowWrites.start([flows, id] { ASSERT_TRUE(flows->setAllowAgentRuns(true, id).has_value()); });
    summary->exposeSwitch()->click();
    summary->exposeSwitch()->click();
    EXPECT_FALSE(kit.flow->allowAgentRuns());
    gate.release();
    flowWrites.waitForIdle();
    inspector.storeQueue().waitForIdle();
    auto stored = flows->workflow(id);
    ASSERT_TRUE(stored && *stored);
    EXPECT_FALSE((*stored)->allowAgentRuns()) << "the inspector's last flip is stored last";
}

TEST_F(PanelTest, AWriteTheDatabaseRefusesSetsTheModelsLastError)
{
    WorkflowStore flows(db.manager(), clock);
    ASSERT_TRUE(flows.save(*kit.flow).has_value());
    ASSERT_TRUE(db.session().execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON workflows BEGIN SELECT RAISE(ABORT, 'refused by policy'); END").has_value());
    NodeInspectorView& inspector = panel();
    auto* summary = shown<FlowSummaryInspectorView>(inspector);
    summary->lockSwitch()->click();
    EXPECT_TRUE(kit.flow->isLocked()) << "the live flag keeps the new value";
    inspector.storeQueue().waitForIdle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->lastError().has_value(); }, 10000));
    EXPECT_TRUE(model->lastError()->startsWith(QStringLiteral("Couldn't save \u201CLock this flow\u201D: ")));
    EXPECT_TRUE(model->lastError()->contains("refused by policy"));
}

// The app trigger's test offers the running applications the picker lists
// read on the pool, by name; without a listing it offers none.
TEST_F(PanelTest, TheAppTestOffersTheRunningApplications)
{
    defineEditorType(types, "trigger.app_event", NodeCategory::Trigger, 0, 1, "App");
    kit.add("App", "trigger.app_event");
    const auto appTest = [this]() -> AppEventTestView* {
        NodeInspectorView& inspector = panel();
        select("App");
        auto* test = qobject_cast<TestInputSectionView*>(
            shown<NodePanel>(inspector)->sections()->sectionView(NodeSection::TestInput));
        return test ? qobject_cast<AppEventTestView*>(test->view()) : nullptr;
    };
    const auto offered = [](const AppEventTestView& app) {
        QStringList names;
        for (QAction* action : app.menu()->actions())
            names << action->text();
        return names;
    };

    runningApps = [] { return QList<RunningAppInfo>{{"org.b", "beta", ""}, {"org.a", "Alpha", ""}}; };
    AppEventTestView* listed = appTest();
    ASSERT_TRUE(listed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listed->runningApps().isEmpty(); }));
    EXPECT_EQ(offered(*listed), (QStringList{"Alpha", "beta"}));

    inspector.reset();
    m_services.reset();
    runningApps = nullptr;
    AppEventTestView* unlisted = appTest();
    ASSERT_TRUE(unlisted);
    reads.waitForIdle();
    QCoreApplication::processEvents();
    EXPECT_EQ(offered(*unlisted), (QStringList{"No apps running"}));
}

// The special editors fill the node's sections: a webhook's test payload and
// How to Use, a zip node's test run; the one test flag opens every node's
// test section; the variables legend copies a placeholder.
TEST_F(PanelTest, TheSpecialSectionsFollowTheFlowsFlags)
{
    defineEditorType(types, "trigger.webhook", NodeCategory::Trigger, 0, 1, "Webhook");
    NodeTypeDefinition webhook = *types.definition("trigger.webhook");
    webhook.outputVariables = {{"body", "The request body"}};
    types.registerDefinition(webhook);
    defineEditorType(types, "action.zip", NodeCategory::Action, 1, 1, "Zip");
    kit.add("Hook", "trigger.webhook", {{"path", "/in"}});
    kit.add("Zip", "action.zip");
    kit.connect("Hook", "Zip");
    NodeInspectorView& inspector = panel();
    select("Hook");
    NodeSectionsView* sections = shown<NodePanel>(inspector)->sections();
    auto* test = qobject_cast<TestInputSectionView*>(sections->sectionView(NodeSection::TestInput));
    ASSERT_TRUE(test);
    ASSERT_TRUE(qobject_cast<TestPayloadView*>(test->view()));
    EXPECT_FALSE(test->view()->isExpanded());
    QTest::mouseClick(test->view()->header(), Qt::LeftButton);
    EXPECT_TRUE(uiState->isTestPayloadExpanded());
    EXPECT_TRUE(test->view()->isExpanded());

    auto* howTo = qobject_cast<HowToUseSectionView*>(sections->sectionView(NodeSection::HowToUse));
    ASSERT_TRUE(howTo);
    EXPECT_FALSE(howTo->usage()->isVisibleTo(howTo));
    howTo->header()->click();
    EXPECT_TRUE(howTo->usage()->isVisibleTo(howTo));
    EXPECT_EQ(howTo->usage()->webhookURL(), "http://127.0.0.1:9274/in");

    select("Zip");
    sections = shown<NodePanel>(inspector)->sections();
    test = qobject_cast<TestInputSectionView*>(sections->sectionView(NodeSection::TestInput));
    ASSERT_TRUE(test);
    ASSERT_TRUE(qobject_cast<FileActionTestView*>(test->view()));
    EXPECT_TRUE(test->view()->isExpanded());  // the flow's one flag
    auto* legend = qobject_cast<VariablesSectionView*>(sections->sectionView(NodeSection::Variables));
    ASSERT_TRUE(legend);
    legend->legend()->header()->click();
    EXPECT_TRUE(uiState->isVariablesExpanded());
    QWidget* row = legend->legend()->row("body");
    ASSERT_TRUE(row);
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(clipboard.text, "{{body}}");
}

// A called flow's model goes when its inline edit ends, while the panel over
// it is still there. Every view over that model goes with it, the ones the
// panel replaced and had not deleted yet too: the flow summary shown before
// a node was selected took a library load that came after the model had
// gone, and read it.
TEST_F(PanelTest, ThePanelsViewsGoWithItsModelThoseReplacedToo)
{
    kit.add("A", "test.step");
    NodeInspectorView& inspector = panel();
    ASSERT_TRUE(shown<FlowSummaryInspectorView>(inspector));
    select("A");
    ASSERT_FALSE(shown<FlowSummaryInspectorView>(inspector));
    ASSERT_EQ(inspector.findChildren<FlowSummaryInspectorView*>().size(), 1) << "replaced, its deletion deferred";

    model.reset();
    EXPECT_TRUE(inspector.findChildren<FlowSummaryInspectorView*>().isEmpty());
    EXPECT_FALSE(inspector.content());
    // The library load the summary asked for lands now.
    flowList.refresh();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !flowList.isReading(); }, 10000));
    QCoreApplication::processEvents();
}

// The pointer leaving a node's section while that leave changes which
// sections the node has (here the flow stops answering agents as the pointer
// leaves the section's own switch). Qt still sends the leave to the switch
// and to the section and panel around it once the handler returns: the
// section that goes is hidden and out of the sequence at once, and freed
// only after the move. Under AddressSanitizer the old code reads the freed
// section here (without it, it calls into a destroyed switch).
TEST_F(PanelTest, ASectionDroppedInsideALeaveIsFreedOnlyAfterTheMove)
{
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    kit.add("A", "test.step");
    NodeInspectorView& inspector = panel();
    model->workflow().setAllowAgentRuns(true);
    select("A");
    inspector.show();
    QWindow* window = inspector.windowHandle();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();  // the window's own enter, where the pointer was
    NodeSectionsView* sections = shown<NodePanel>(inspector)->sections();
    QPointer<NodeSectionView> section = sections->sectionView(NodeSection::ReturnToAgent);
    ASSERT_TRUE(section);
    QPointer<ToggleSwitch> toggle = static_cast<ReturnToAgentSectionView*>(section.data())->toggle();
    const auto centreOf = [&](QWidget* widget) { return widget->mapTo(&inspector, widget->rect().center()); };
    const QPoint away(4, 4);
    ASSERT_FALSE(section->geometry().contains(section->parentWidget()->mapFrom(&inspector, away)));

    MoveDelivery move;
    window->installEventFilter(&move);
    QEnterEvent enter(centreOf(toggle), centreOf(toggle), inspector.mapToGlobal(QPointF(centreOf(toggle))));
    QCoreApplication::sendEvent(window, &enter);
    QTest::mouseMove(window, centreOf(toggle));
    ASSERT_TRUE(toggle->underMouse());

    struct DropOnLeave : QObject {
        Workflow* flow = nullptr;
        bool done = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Leave && !std::exchange(done, true))
                flow->setAllowAgentRuns(false);
            return false;
        }
    } drop;
    drop.flow = &model->workflow();
    toggle->installEventFilter(&drop);
    bool freedDuringMove = false;
    QObject::connect(section.data(), &QObject::destroyed, [&] { freedDuringMove = freedDuringMove || move.delivering; });
    QTest::mouseMove(window, away);

    EXPECT_FALSE(sections->sectionView(NodeSection::ReturnToAgent)) << "the section left at once";
    EXPECT_FALSE(freedDuringMove) << "a section the move was leaving was freed while Qt delivered it";
    // Freed on the next turn (QTest's move may already have run it).
    if (section)
        EXPECT_FALSE(section->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(section.isNull()) << "and freed once it is over";
    EXPECT_TRUE(toggle.isNull());
}
