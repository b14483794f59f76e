#include "fieldfixture.h"
#include "ui/inspector-kit/templatetextfield.h"
#include "ui/inspector/conditionconfigrow.h"

#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

struct ConditionTest : FieldFixture {
    std::unique_ptr<ConditionConfigRow> editor(QList<PayloadVariable> variables = {})
    {
        ConditionEditorContext c{kit.node("C"), model.get(), &services, std::move(variables)};
        auto row = std::make_unique<ConditionConfigRow>(c);
        QObject::connect(kit.node("C").get(), &WorkflowNode::configChanged, row.get(), &ConditionConfigRow::refresh);
        return row;
    }
    static AnyCodable::Map rule(const QString& field, const QString& op = "equals", const QString& value = {},
                                bool negate = false)
    {
        return {{"field", field}, {"operator", op}, {"value", value}, {"negate", negate}};
    }
    AnyCodable::Map config() const { return kit.node("C")->config(); }
};

TEST_F(ConditionTest, AFreshNodeShowsOneDefaultRule)
{
    kit.add("C", "test.step");
    open();
    auto row = editor({{"status", ""}});
    ASSERT_EQ(row->rowCount(), 1);
    EXPECT_EQ(row->fieldMenuLabels(0).first(), "Select variable…");
    EXPECT_EQ(row->fieldMenu(0)->currentIndex(), 0);
    EXPECT_EQ(row->operatorMenu(0)->currentText(), "==");
    EXPECT_TRUE(row->showsValue(0));
    EXPECT_FALSE(row->showsRemove(0));
    EXPECT_FALSE(row->showsLogic());
    EXPECT_TRUE(row->showsCaseRow());
    EXPECT_TRUE(config().isEmpty()) << "showing writes nothing";

    auto plain = editor();
    EXPECT_TRUE(plain->showsFieldText(0)) << "no variables: free text";
}

TEST_F(ConditionTest, TheOldSingleRuleMovesIntoTheListAsFourWrites)
{
    kit.add("C", "test.step",
            {{"field", AnyCodable(QStringLiteral("status"))}, {"operator", AnyCodable(QStringLiteral("not_equals"))},
             {"value", AnyCodable(QStringLiteral("ok"))}});
    open();
    auto row = editor();
    ASSERT_EQ(row->rowCount(), 1);
    EXPECT_EQ(row->fieldText(0)->text(), "status");
    EXPECT_EQ(row->operatorMenu(0)->currentText(), "!=");
    QSignalSpy writes(kit.node("C").get(), &WorkflowNode::configChanged);
    row->addRule();
    EXPECT_EQ(writes.count(), 4);
    EXPECT_EQ(config().value("rules"),
              AnyCodable(AnyCodable::List{rule("status", "not_equals", "ok"), rule("")}));
    for (const char* key : {"field", "operator", "value"})
        EXPECT_EQ(config().value(key), AnyCodable(QString())) << key;
    EXPECT_EQ(row->rowCount(), 2);
    EXPECT_TRUE(row->showsLogic());
    EXPECT_TRUE(row->showsRemove(0) && row->showsRemove(1));

    // Picking OR writes "logic" alone.
    writes.clear();
    row->setLogic("or");
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(config().value("logic"), AnyCodable(QStringLiteral("or")));

    // The last rule stays.
    row->removeRule(0);
    row->removeRule(0);
    EXPECT_EQ(row->rowCount(), 1);
    EXPECT_FALSE(row->showsLogic());
    EXPECT_EQ(config().value("rules"), AnyCodable(AnyCodable::List{rule("")}));
}

TEST_F(ConditionTest, OperatorsHideTheValueAndTheCaseRowWithoutClearingThem)
{
    kit.add("C", "test.step",
            {{"rules", AnyCodable(AnyCodable::List{rule("a", "equals", "keep")})}, {"caseInsensitive", AnyCodable(true)}});
    open();
    auto row = editor();
    row->operatorMenu(0)->activated(8);  // is empty
    EXPECT_EQ(config().value("rules").listValue()->at(0).mapValue()->value("operator"), AnyCodable(QStringLiteral("is_empty")));
    EXPECT_FALSE(row->showsValue(0));
    EXPECT_FALSE(row->showsCaseRow());
    EXPECT_EQ(config().value("rules").listValue()->at(0).mapValue()->value("value"), AnyCodable(QStringLiteral("keep")));
    EXPECT_EQ(config().value("caseInsensitive"), AnyCodable(true));
}

TEST_F(ConditionTest, TheFieldMenuMarksMissingFieldsAndSwitchesToFreeText)
{
    kit.add("C", "test.step",
            {{"rules", AnyCodable(AnyCodable::List{rule("json.name"), rule("foo"), rule("json")})}});
    open();
    auto row = editor({{"json", ""}, {"size", ""}});
    EXPECT_EQ(row->fieldMenuLabels(0), (QStringList{"Select variable…", "json", "size", "json.name", "Custom key…"}));
    EXPECT_EQ(row->fieldMenuLabels(1), (QStringList{"Select variable…", "json", "size", "foo (missing)", "Custom key…"}));
    EXPECT_EQ(row->fieldMenuLabels(2), (QStringList{"Select variable…", "json", "size", "Custom key…"}));
    EXPECT_EQ(row->fieldMenu(2)->currentText(), "json");

    // "Custom key…" switches to free text and writes nothing; the list button switches back.
    const AnyCodable before = config().value("rules");
    row->fieldMenu(2)->activated(3);
    EXPECT_TRUE(row->showsFieldText(2));
    EXPECT_EQ(row->fieldText(2)->text(), "json");
    EXPECT_EQ(config().value("rules"), before);

    // Modes stay with positions: after removing the first rule the former
    // third (now second) shows the menu, and a rule added at position 2
    // starts in free text.
    row->removeRule(0);
    EXPECT_FALSE(row->showsFieldText(1));
    row->addRule();
    EXPECT_TRUE(row->showsFieldText(2));
}

TEST_F(ConditionTest, TypingAValueWritesEveryKeystrokeAndKeepsTheField)
{
    kit.add("C", "test.step");
    open();
    auto row = editor();
    row->show();
    TemplateTextField* value = row->valueField(0);
    value->setFocus();
    QTest::keyClicks(value, "ok");
    EXPECT_EQ(config().value("rules"), AnyCodable(AnyCodable::List{rule("", "equals", "ok")}));
    EXPECT_EQ(row->valueField(0), value);
    EXPECT_EQ(value->text(), "ok");
    EXPECT_EQ(value->cursorPosition(), 2);
}

// In the inspector's usual width (about 248 points for the rows) the value
// has room for its text: a line of its own, as wide as the rule.
TEST_F(ConditionTest, TheValueHasRoomAtTheUsualWidth)
{
    kit.add("C", "test.step",
            {{"rules", AnyCodable(AnyCodable::List{rule("status", "equals", "done"), rule("size", "equals", "1")})}});
    open();
    auto row = editor({{"status", ""}, {"size", ""}});
    row->resize(248, 300);
    row->show();
    row->layout()->activate();
    for (int position : {0, 1}) {
        SCOPED_TRACE(position);
        EXPECT_GE(row->valueField(position)->width(), 200);
        EXPECT_GE(row->fieldMenu(position)->width(), 60);
    }
}
