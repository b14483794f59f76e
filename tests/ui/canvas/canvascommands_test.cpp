// Keys by position, the node clipboard, drops and accessibility.
#include "canvasfixture.h"

#include "ui/canvas/canvasaccessibility.h"

#include <QAccessible>
#include <QMimeData>
#include <QTemporaryFile>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// X keycodes of the keys at the ANSI positions.
constexpr quint32 kA = 38, kD = 40, kF = 41, kZ = 52, kC = 54, kV = 55, kOne = 10, kBackspace = 22, kDelete = 119,
                  kLeft = 113, kRight = 114, kDown = 116, kUp = 111, kEscape = 9;

}  // namespace

TEST_F(CanvasFixture, KeysAreReadByPositionWhateverTheLayout)
{
    kit.add("A", "test.step", {}, false, {100, 100});
    kit.add("B", "test.step", {}, true, {400, 100});
    const QUuid ab = kit.connect("A", "B");
    canvas();

    struct Case {
        const char* name;
        int qtKey;
        quint32 scan;
        Qt::KeyboardModifiers modifiers;
        bool handled;
    };
    // Layouts that put other letters on these keys (AZERTY: Q on A, W on Z).
    const Case notHandled[] = {
        {"plain A", Qt::Key_Q, kA, Qt::NoModifier, false},
        {"Alt-A", Qt::Key_Q, kA, Qt::AltModifier, false},
        {"Shift-A", Qt::Key_Q, kA, Qt::ShiftModifier, false},
        {"Ctrl-F", Qt::Key_F, kF, Qt::ControlModifier, false},
        {"Ctrl-1", Qt::Key_1, kOne, Qt::ControlModifier, false},
        {"Shift-D", Qt::Key_D, kD, Qt::ShiftModifier, false},
        {"plain Z", Qt::Key_W, kZ, Qt::NoModifier, false},
        {"D with nothing selected", Qt::Key_D, kD, Qt::NoModifier, false},
        {"Delete with nothing selected", Qt::Key_Delete, kDelete, Qt::NoModifier, false},
        {"a key outside the table", Qt::Key_F13, 191, Qt::ControlModifier, false},
    };
    for (const Case& c : notHandled) {
        key(c.qtKey, c.scan, c.modifiers);
        EXPECT_FALSE(lastKeyAccepted) << c.name;
    }
    key(Qt::Key_Q, kA, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(lastKeyAccepted);
    EXPECT_EQ(model->selection().nodeIDs().size(), 2) << "Ctrl-Shift-A selects all";
    EXPECT_EQ(model->selection().connectionIDs(), QSet<QUuid>({ab}));

    key(Qt::Key_D, kD);
    EXPECT_TRUE(kit.node("A")->isDisabled() && kit.node("B")->isDisabled()) << "a mix: the enabled ones are disabled";
    key(Qt::Key_D, kD);
    EXPECT_FALSE(kit.node("A")->isDisabled() || kit.node("B")->isDisabled()) << "all disabled: all enabled";
    key(Qt::Key_W, kZ, Qt::ControlModifier);
    EXPECT_TRUE(kit.node("A")->isDisabled()) << "undo";
    key(Qt::Key_W, kZ, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(kit.node("A")->isDisabled()) << "redo";

    select({"A"});
    const QDateTime stamped = kit.flow->updatedAt();
    clock.advance(1);
    key(Qt::Key_Left, kLeft, Qt::ControlModifier);
    key(Qt::Key_Down, kDown, Qt::AltModifier);
    key(Qt::Key_Right, kRight);
    key(Qt::Key_Up, kUp);
    key(Qt::Key_Up, kUp);
    EXPECT_EQ(kit.node("A")->position(), QPointF(81, 99));
    EXPECT_GT(kit.flow->updatedAt(), stamped);

    canvasModel->setScale(2);
    key(Qt::Key_1, kOne);
    EXPECT_EQ(canvasModel->scale(), 1.0);
    EXPECT_EQ(canvasModel->offset(), QPointF(0, 0));
    key(Qt::Key_F, kF, Qt::ShiftModifier);
    EXPECT_TRUE(lastKeyAccepted);
    EXPECT_NE(canvasModel->offset(), QPointF(0, 0)) << "Shift-F fits like F";

    // Backspace and Delete both delete; the node's removal takes its connection.
    model->selection().setConnectionIDs({ab});
    key(Qt::Key_Backspace, kBackspace);
    EXPECT_TRUE(lastKeyAccepted);
    EXPECT_FALSE(kit.node("A"));
    EXPECT_TRUE(kit.flow->connections().isEmpty());
    EXPECT_TRUE(model->selection().nodeIDs().isEmpty());
    EXPECT_TRUE(model->selection().connectionIDs().isEmpty());
    select({"B"});
    key(Qt::Key_Delete, kDelete);
    EXPECT_TRUE(kit.flow->nodes().isEmpty());
}

TEST_F(CanvasFixture, DeletingIsOneUndoStepThatBringsTheSameNodesBack)
{
    kit.add("A", "test.step", {{"k", AnyCodable(QStringLiteral("v"))}}, false, {0, 0});
    kit.add("B", "test.step", {}, true, {300, 0});
    kit.add("C", "test.step", {}, false, {600, 0});
    kit.add("D", "test.step", {}, false, {900, 0});
    kit.connect("A", "B");
    kit.connect("B", "C");
    const QUuid cd = kit.connect("C", "D");
    const QList<Connection> connectionsBefore = kit.flow->connections().values();
    const WorkflowNodePtr a = kit.node("A");
    CanvasView& view = canvas();
    const auto expectAllBack = [&](const char* after) {
        SCOPED_TRACE(after);
        ASSERT_EQ(kit.flow->nodes().size(), 4);
        EXPECT_EQ(kit.node("A"), a) << "the same node, so stored runs still match it";
        EXPECT_EQ(kit.node("A")->config().value("k").stringValue(), QStringLiteral("v"));
        EXPECT_TRUE(kit.node("B")->isDisabled());
        EXPECT_EQ(kit.flow->connections().values(), connectionsBefore);
        EXPECT_EQ(view.sceneSync().nodeCardLayers().size(), 4);
        EXPECT_EQ(view.sceneSync().connectionShapeLayers().size(), 3);
    };

    // The key: two nodes and a connection chosen on its own, as one step.
    select({"A", "B"});
    model->selection().setConnectionIDs({cd});
    key(Qt::Key_Delete, kDelete);
    ASSERT_EQ(kit.flow->nodes().size(), 2);
    EXPECT_TRUE(kit.flow->connections().isEmpty());
    key(Qt::Key_W, kZ, Qt::ControlModifier);
    expectAllBack("undo after Delete");
    key(Qt::Key_W, kZ, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(kit.flow->nodes().size(), 2) << "redo deletes them again";
    EXPECT_TRUE(kit.flow->connections().isEmpty());
    key(Qt::Key_W, kZ, Qt::ControlModifier);
    expectAllBack("undo after redo");

    // The context menu's Delete.
    ASSERT_TRUE(view.menuForPoint(canvasModel->worldToView({610, 10})));
    view.actions().removeSelection();
    EXPECT_FALSE(kit.node("C"));
    EXPECT_EQ(kit.flow->connections().size(), 1);
    key(Qt::Key_W, kZ, Qt::ControlModifier);
    expectAllBack("undo after the menu's Delete");
}

// Delete, undo, then an edit that records no step, then undo and redo: the
// redo must not delete the node again from the flow that went on without
// the deletion.
TEST_F(CanvasFixture, AnUnrecordedEditAfterAnUndoLeavesNothingToRedo)
{
    kit.add("A", "test.step", {}, false, {100, 100});
    kit.add("B", "test.step", {}, false, {400, 100});
    canvas();
    struct Case {
        const char* name;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"a dragged card", [&] { press({450, 120}); move({480, 160}); release({480, 160}); }},
        {"an arrow-key move", [&] { select({"B"}); key(Qt::Key_Right, kRight); }},
        {"an inspector edit", [&] { model->updateNodeConfig(kit.id("B"), "k", AnyCodable(1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        select({"A"});
        key(Qt::Key_Delete, kDelete);
        ASSERT_FALSE(kit.node("A"));
        key(Qt::Key_W, kZ, Qt::ControlModifier);
        ASSERT_TRUE(kit.node("A")) << "undo brings it back";
        c.edit();
        key(Qt::Key_W, kZ, Qt::ControlModifier);
        key(Qt::Key_W, kZ, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(kit.node("A")) << "the redo was dropped by the edit";
        EXPECT_EQ(view->sceneSync().nodeCardLayers().size(), 2);
    }
}

// A click on a card (a press and a release without a move) selects it and
// changes nothing else: the flow is not stamped (so not saved), a card lying
// off the grid stays where it is, and the step undone before can be redone.
TEST_F(CanvasFixture, APlainClickOnACardKeepsTheRedoAndTheFlowAsItWas)
{
    kit.add("A", "test.step", {}, false, {100, 100});
    kit.add("B", "test.step", {}, false, {403, 107});
    canvas();
    select({"A"});
    key(Qt::Key_Delete, kDelete);
    key(Qt::Key_W, kZ, Qt::ControlModifier);
    ASSERT_TRUE(kit.node("A"));
    const QDateTime stamped = kit.flow->updatedAt();
    int stamps = 0;
    QObject::connect(kit.flow.get(), &Workflow::stamped, [&] { ++stamps; });
    clock.advance(5);

    press({450, 130});
    release({450, 130});
    EXPECT_EQ(model->selection().nodeIDs(), QSet<QUuid>{kit.id("B")});
    EXPECT_EQ(kit.node("B")->position(), QPointF(403, 107)) << "not snapped";
    EXPECT_EQ(stamps, 0);
    EXPECT_EQ(kit.flow->updatedAt(), stamped);
    // Moved away and back before the release: still nothing moved.
    press({450, 130});
    move({520, 190});
    move({450, 130});
    release({450, 130});
    EXPECT_EQ(stamps, 0);

    key(Qt::Key_W, kZ, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(kit.node("A")) << "the deletion is redone";
    EXPECT_EQ(view->sceneSync().nodeCardLayers().size(), 1);
}

TEST_F(CanvasFixture, EscapeClearsTheSelectionAndOtherwisePassesOn)
{
    kit.add("A", "test.step", {}, false, {0, 0});
    kit.add("B", "test.step", {}, false, {300, 0});
    const QUuid ab = kit.connect("A", "B");
    canvas();
    select({"A"});
    model->selection().setConnectionIDs({ab});
    key(Qt::Key_Escape, kEscape, Qt::ShiftModifier);
    EXPECT_FALSE(lastKeyAccepted) << "Shift-Escape is not the canvas's";
    EXPECT_EQ(model->selection().nodeIDs().size(), 1);
    key(Qt::Key_Escape, kEscape);
    EXPECT_TRUE(lastKeyAccepted);
    EXPECT_TRUE(model->selection().nodeIDs().isEmpty());
    EXPECT_TRUE(model->selection().connectionIDs().isEmpty());
    EXPECT_TRUE(cardsShownSelected().isEmpty());
    key(Qt::Key_Escape, kEscape);
    EXPECT_FALSE(lastKeyAccepted) << "nothing to clear: the key goes on";

    // During a gesture Escape leaves the selection alone.
    select({"B"});
    press({310, 10});
    move({400, 100});
    key(Qt::Key_Escape, kEscape);
    EXPECT_FALSE(lastKeyAccepted);
    EXPECT_EQ(model->selection().nodeIDs(), QSet<QUuid>({kit.id("B")}));
    release({400, 100});
}

TEST_F(CanvasFixture, PastesLandOnTheViewCentreOffsetEachTime)
{
    CanvasCommands::clearNodeClipboard();
    kit.add("A", "test.step", {{"k", AnyCodable(QStringLiteral("v"))}}, true, {0, 0});
    kit.add("B", "test.step", {}, false, {100, 0});
    kit.add("C", "test.step", {}, false, {50, 90});
    canvas();
    key(Qt::Key_V, kV, Qt::ControlModifier);
    EXPECT_EQ(kit.flow->nodes().size(), 3) << "an empty clipboard pastes nothing";
    key(Qt::Key_C, kC, Qt::ControlModifier);
    EXPECT_EQ(CanvasCommands::nodeClipboardSize(), 0) << "nothing selected: nothing copied";

    select({"A", "B", "C"});
    key(Qt::Key_C, kC, Qt::ControlModifier);
    EXPECT_TRUE(lastKeyAccepted);
    kit.node("A")->setConfig({});  // later edits of the source do not reach the clipboard
    // Centre of the group (50, 30); view centre (400, 300).
    const QList<QPointF> expectedA = {{360, 280}, {400, 320}, {440, 360}};
    for (const QPointF& at : expectedA) {
        key(Qt::Key_V, kV, Qt::ControlModifier);
        ASSERT_EQ(model->selection().nodeIDs().size(), 3);
        WorkflowNodePtr pastedA;
        for (const QUuid& id : model->selection().nodeIDs()) {
            const WorkflowNodePtr node = kit.flow->node(id);
            if (node->customName() == QStringLiteral("A"))
                pastedA = node;
        }
        ASSERT_TRUE(pastedA);
        EXPECT_EQ(pastedA->position(), at);
        EXPECT_TRUE(pastedA->isDisabled());
        EXPECT_EQ(pastedA->config().value("k").stringValue(), QStringLiteral("v"));
        EXPECT_NE(pastedA->id(), kit.id("A"));
    }
    EXPECT_EQ(kit.flow->nodes().size(), 12);
    EXPECT_EQ(cardsShownSelected(), model->selection().nodeIDs());

    // Another flow in the same process pastes them too.
    auto otherFlow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Other"), types, clock);
    WorkflowViewModel otherModel(otherFlow, dependencies());
    CanvasViewModel otherCanvas(types);
    CanvasView otherView(types);
    otherView.resize(800, 600);
    otherView.setModels(&otherCanvas, &otherModel);
    otherView.actions().pasteNodes(otherView.viewport()->size());
    EXPECT_EQ(otherFlow->nodes().size(), 3);
    CanvasCommands::clearNodeClipboard();
}

TEST_F(CanvasFixture, DuplicatesSitBesideTheirSourceWithCopyNames)
{
    kit.add("Fetch", "test.step", {}, false, {100, 100});
    canvas();
    auto anonymous = kit.flow->addNode("test.step", {300, 300});
    select({"Fetch"});
    key(Qt::Key_D, kD, Qt::ControlModifier);
    key(Qt::Key_D, kD, Qt::ControlModifier);
    ASSERT_EQ(model->selection().nodeIDs().size(), 1);
    const WorkflowNodePtr twice = kit.flow->node(*model->selection().nodeIDs().begin());
    EXPECT_EQ(twice->customName(), QStringLiteral("Fetch Copy Copy"));
    EXPECT_EQ(twice->position(), QPointF(180, 180));
    model->selection().setNodeIDs({anonymous->id()});
    view->actions().duplicateSelection();
    EXPECT_FALSE(kit.flow->node(*model->selection().nodeIDs().begin())->customName());
}

TEST_F(CanvasFixture, TextDropsAddNodesAndFileDropsFeedAnInputTrigger)
{
    kit.add("Input", "trigger.input", {{"inputType", AnyCodable(QStringLiteral("text"))}}, false, {0, 0});
    kit.add("Step", "test.step", {}, false, {0, 200});
    CanvasView& view = canvas();

    QMimeData text;
    text.setText("test.step");
    EXPECT_TRUE(view.actions().canAcceptDrop(text, {300, 400}));
    ASSERT_TRUE(view.actions().performDrop(text, {300, 400}));
    const WorkflowNodePtr added = kit.flow->node(*model->selection().nodeIDs().begin());
    EXPECT_EQ(added->position(), QPointF(200, 380));
    EXPECT_EQ(model->selection().nodeIDs().size(), 1);
    QMimeData unknown;
    unknown.setText("test.nothing");
    EXPECT_FALSE(view.actions().canAcceptDrop(unknown, {300, 400}));
    EXPECT_FALSE(view.actions().performDrop(unknown, {300, 400}));

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file.fileName()), QUrl::fromLocalFile("/tmp/second")});
    files.setText("test.step");  // judged by the file alone
    EXPECT_FALSE(view.actions().canAcceptDrop(files, {500, 500})) << "empty canvas";
    EXPECT_FALSE(view.actions().canAcceptDrop(files, {20, 220})) << "a card of another type";
    EXPECT_TRUE(view.actions().canAcceptDrop(files, {220, 54})) << "the trigger's outlet counts as its card";
    ASSERT_TRUE(view.actions().performDrop(files, {20, 20}));
    EXPECT_EQ(kit.node("Input")->config().value("inputType").stringValue(), QStringLiteral("file"));
    EXPECT_EQ(kit.node("Input")->config().value("fileInput").stringValue(), file.fileName());
    EXPECT_EQ(model->selection().nodeIDs(), QSet<QUuid>({kit.id("Input")}));

    // Through the widget's own drop events.
    QDragEnterEvent enter(QPoint(300, 500), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(300, 500), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.viewport(), &drop);
    EXPECT_EQ(kit.flow->nodes().size(), 4);
}

TEST_F(CanvasFixture, EachCardIsAnAccessibleChildInReadingOrder)
{
    kit.add("Right", "test.step", {}, false, {300, 100});
    kit.add("Left", "test.step", {}, true, {100, 100});
    kit.add("Top", "test.step", {}, false, {200, 50});
    NodeTypeDefinition destructive = *types.definition("test.step");
    destructive.id = "test.wipe";
    destructive.name = "Wipe";
    destructive.isDestructive = true;
    types.registerDefinition(destructive);
    auto wipe = std::make_shared<WorkflowNode>(QUuid::createUuid(), "test.wipe", QPointF(10, 10), AnyCodable::Map{});
    kit.flow->putNode(wipe);
    CanvasView& view = canvas();
    canvasModel->setScale(2);
    const QList<CanvasAccessibleCard> cards = canvasAccessibleCards(view);
    ASSERT_EQ(cards.size(), 4);
    EXPECT_EQ(cards[0].label, QStringLiteral("Destructive action — Wipe"));
    EXPECT_EQ(cards[0].rect, QRectF(20, 20, 440, 148));
    EXPECT_EQ(cards[1].label, "Top");
    EXPECT_EQ(cards[2].label, "Left, disabled");
    EXPECT_EQ(cards[3].label, "Right");

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_TRUE(accessible);
    ASSERT_EQ(accessible->childCount(), 4);
    EXPECT_EQ(accessible->child(1)->text(QAccessible::Name), "Top");
    EXPECT_EQ(accessible->child(1)->text(QAccessible::Description), "node");
    EXPECT_EQ(accessible->child(1)->role(), QAccessible::Grouping);
    EXPECT_EQ(accessible->indexOfChild(accessible->child(3)), 3);
    model->removeNode(kit.id("Top"));
    EXPECT_EQ(accessible->childCount(), 3);
}
