#include "fieldfixture.h"
#include "ui/inspector/keyvalueeditor.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using KeyValueEditorTest = FieldFixture;

namespace {

QStringList rows(const KeyValueEditor& editor)
{
    QStringList list;
    for (const auto& [key, value] : editor.pairs())
        list << key + "=" + value;
    return list;
}

}  // namespace

TEST_F(KeyValueEditorTest, LoadsSortedAndWritesTheWholeMapAsText)
{
    kit.add("N", "test.step", {{"headers", AnyCodable(AnyCodable::Map{{"b", AnyCodable(3)}, {"a", AnyCodable(true)}})}});
    kit.add("Empty", "test.step");
    open();
    KeyValueEditor editor("Headers", true, kit.id("N"), "headers", *model);
    EXPECT_EQ(rows(editor), (QStringList{"a=true", "b=3"}));

    editor.setValue(1, "4");
    EXPECT_EQ(kit.node("N")->config().value("headers"),
              AnyCodable(AnyCodable::Map{{"a", QStringLiteral("true")}, {"b", QStringLiteral("4")}}))
        << "every value written as text";

    // A later row with the same key wins; both rows stay until a reload.
    editor.addPair();
    editor.setKey(2, "a");
    editor.setValue(2, "2");
    EXPECT_EQ(kit.node("N")->config().value("headers").mapValue()->value("a"), AnyCodable(QStringLiteral("2")));
    EXPECT_EQ(editor.pairs().size(), 3);

    editor.removePair(2);
    editor.removePair(1);
    editor.removePair(0);
    EXPECT_EQ(kit.node("N")->config().value("headers"), AnyCodable(AnyCodable::Map{})) << "{} after the last row";

    // Out of range: nothing fails, nothing is written.
    const QDateTime stamped = kit.flow->updatedAt();
    clock.advance(1);
    editor.setValue(7, "x");
    editor.removePair(-1);
    EXPECT_EQ(kit.flow->updatedAt(), stamped);

    KeyValueEditor empty("Headers", true, kit.id("Empty"), "headers", *model);
    EXPECT_TRUE(empty.pairs().isEmpty());
    EXPECT_FALSE(kit.node("Empty")->config().contains("headers"));
    empty.findChild<QToolButton*>("addPair")->click();
    EXPECT_EQ(kit.node("Empty")->config().value("headers"), AnyCodable(AnyCodable::Map{{"", QString()}}));
}

TEST_F(KeyValueEditorTest, FollowsANodeSwitchAndOutsideChangesButNotItsOwnWrites)
{
    kit.add("A", "test.step", {{"h", AnyCodable(AnyCodable::Map{{"x", QStringLiteral("1")}})}});
    kit.add("B", "test.step");
    open();
    KeyValueEditor editor("H", true, kit.id("A"), "h", *model);
    QObject::connect(kit.node("A").get(), &WorkflowNode::configChanged, &editor, &KeyValueEditor::refresh);

    // Its own writes keep the rows as typed (duplicates, order, focus).
    editor.addPair();
    editor.setKey(1, "x");
    EXPECT_EQ(editor.pairs().size(), 2);

    // An outside change (an undo, the builder) is shown, not overwritten by
    // the next keystroke.
    model->updateNodeConfig(kit.id("A"), "h", AnyCodable(AnyCodable::Map{{"z", QStringLiteral("9")}}));
    EXPECT_EQ(rows(editor), QStringList{"z=9"});
    editor.setValue(0, "10");
    EXPECT_EQ(kit.node("A")->config().value("h"), AnyCodable(AnyCodable::Map{{"z", QStringLiteral("10")}}));

    // Another node: the old rows never go into it.
    editor.setNodeID(kit.id("B"));
    EXPECT_TRUE(editor.pairs().isEmpty());
    EXPECT_FALSE(kit.node("B")->config().contains("h"));
    editor.addPair();
    EXPECT_EQ(kit.node("B")->config().value("h"), AnyCodable(AnyCodable::Map{{"", QString()}}));
    EXPECT_EQ(kit.node("A")->config().value("h"), AnyCodable(AnyCodable::Map{{"z", QStringLiteral("10")}}));
}

TEST_F(KeyValueEditorTest, TypingInARowWritesPerKeystrokeAndKeepsTheField)
{
    kit.add("N", "test.step", {{"h", AnyCodable(AnyCodable::Map{{"k", QStringLiteral("")}})}});
    open();
    KeyValueEditor editor("H", true, kit.id("N"), "h", *model);
    QObject::connect(kit.node("N").get(), &WorkflowNode::configChanged, &editor, &KeyValueEditor::refresh);
    editor.show();
    auto* value = editor.findChild<QLineEdit*>("value");
    ASSERT_TRUE(value);
    QTest::keyClicks(value, "ab");
    EXPECT_EQ(kit.node("N")->config().value("h"), AnyCodable(AnyCodable::Map{{"k", QStringLiteral("ab")}}));
    EXPECT_EQ(editor.findChild<QLineEdit*>("value"), value) << "the row was not rebuilt under the typing user";
}
