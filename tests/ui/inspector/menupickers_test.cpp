#include "fieldfixture.h"
#include "ui/inspector/menupickerfields.h"

#include <QComboBox>

#include <gtest/gtest.h>

using MenuPickerTest = FieldFixture;

TEST_F(MenuPickerTest, TheTimerWalkFindsStartTimersUpstreamOnly)
{
    // T1 -> mid -> T2 -> S ; T3 (stop) -> S ; S -> Down(start) ; a cycle S -> mid.
    kit.add("T1", "utility.timer", {{"mode", AnyCodable(QStringLiteral("start"))}, {"timerName", AnyCodable(QStringLiteral("A"))}});
    kit.add("mid", "test.step");
    kit.add("T2", "utility.timer", {{"mode", AnyCodable(QStringLiteral("start"))}});
    kit.add("T3", "utility.timer", {{"mode", AnyCodable(QStringLiteral("stop"))}});
    kit.add("Cap", "utility.timer", {{"mode", AnyCodable(QStringLiteral("Start"))}});
    kit.add("Dup", "utility.timer", {{"mode", AnyCodable(QStringLiteral("start"))}, {"timerName", AnyCodable(QStringLiteral("A"))}});
    kit.add("S", "utility.timer", {{"mode", AnyCodable(QStringLiteral("stop"))}});
    kit.add("Down", "utility.timer", {{"mode", AnyCodable(QStringLiteral("start"))}, {"timerName", AnyCodable(QStringLiteral("D"))}});
    kit.connect("T1", "mid");
    kit.connect("mid", "T2");
    kit.connect("T2", "S");
    kit.connect("T3", "S");
    kit.connect("Cap", "S");
    kit.connect("Dup", "S");
    kit.connect("S", "Down");
    kit.connect("S", "mid");
    open();
    QStringList found = collectStartTimers(*kit.flow, kit.id("S"));
    found.sort();
    EXPECT_EQ(found, (QStringList{"A", "Timer 1"})) << "two hops, a cycle, duplicates, \"Start\", downstream";
    EXPECT_TRUE(collectStartTimers(*kit.flow, kit.id("T1")).isEmpty());
}

TEST_F(MenuPickerTest, ALoneTimerIsFilledInAndSeveralAreLeftToTheUser)
{
    kit.add("T", "utility.timer", {{"mode", AnyCodable(QStringLiteral("start"))}});
    kit.add("S", "utility.timer", {{"mode", AnyCodable(QStringLiteral("stop"))}});
    kit.add("Lonely", "utility.timer", {{"mode", AnyCodable(QStringLiteral("stop"))}});
    kit.connect("T", "S");
    open();
    const ConfigFieldSchema schema = field("stopTimerName", ConfigFieldType::TimerPicker);
    TimerPickerField picker(context("S", schema));
    picker.show();
    EXPECT_EQ(kit.node("S")->config().value("stopTimerName"), AnyCodable(QStringLiteral("Timer 1")));
    picker.refresh();
    EXPECT_EQ(picker.menu()->labels(), (QStringList{"Select timer...", "Timer 1"}));
    EXPECT_EQ(picker.menu()->currentLabel(), "Timer 1");
    picker.menu()->combo()->activated(0);
    EXPECT_EQ(kit.node("S")->config().value("stopTimerName"), AnyCodable(QString()));

    TimerPickerField none(context("Lonely", schema));
    none.show();
    EXPECT_TRUE(none.showsWarning());
    EXPECT_FALSE(kit.node("Lonely")->config().contains("stopTimerName"));
}

TEST_F(MenuPickerTest, VariableKeysFillTheFirstKeyExceptForListAndImageFields)
{
    kit.add("N", "test.step");
    open();
    const QList<PayloadVariable> variables{{"file_path", "File"}, {"size", "Bytes"}};
    struct Case {
        const char* id;
        bool filled;
    };
    for (const Case c : {Case{"key", true}, Case{"arrayKey", false}, Case{"imagePath", false}}) {
        ConfigFieldSchema schema = field(c.id, ConfigFieldType::VariablePicker);
        schema.placeholder = "{{file_path}}";
        VariableKeyPickerField picker(context("N", schema, variables));
        picker.show();
        EXPECT_EQ(kit.node("N")->config().contains(c.id), c.filled) << c.id;
        picker.refresh();
        if (!c.filled) {
            EXPECT_EQ(picker.menu()->currentLabel(), "Select variable…") << c.id;
            EXPECT_EQ(picker.hintText(), "Empty — uses {{file_path}} from the previous node when the flow runs") << c.id;
        }
    }
    EXPECT_EQ(kit.node("N")->config().value("key"), AnyCodable(QStringLiteral("file_path")));

    struct Hint {
        std::optional<QString> placeholder;
        std::optional<QString> reference;
    };
    for (const Hint& h : {Hint{"{{file_path}}", "{{file_path}}"}, Hint{"{{a}} and {{b}}", {}}, Hint{"{{a}", {}},
                          Hint{"{{}}", {}}, Hint{{}, {}}}) {
        ConfigFieldSchema schema = field("k", ConfigFieldType::VariablePicker);
        schema.placeholder = h.placeholder;
        EXPECT_EQ(singleReferencePlaceholder(schema), h.reference);
    }

    VariableKeyPickerField empty(context("N", field("other", ConfigFieldType::VariablePicker)));
    empty.show();
    EXPECT_TRUE(empty.showsWarning());
    EXPECT_FALSE(kit.node("N")->config().contains("other"));
}
