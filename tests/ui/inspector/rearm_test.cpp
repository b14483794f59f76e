// Typing in an armed flow's trigger field: disarmed at once, armed again once
// the typing stops, and a destructive flow asked about once per burst.

#include "fieldfixture.h"
#include "ui/inspector-kit/templatetextfield.h"
#include "ui/inspector/configfieldview.h"

#include <QTest>

#include <gtest/gtest.h>

using RearmTest = FieldFixture;

TEST_F(RearmTest, TenKeystrokesInATriggerFieldReArmOnceAndAskOnce)
{
    NodeTypeDefinition wipe = *types.definition("test.step");
    wipe.id = "test.wipe";
    wipe.destructiveHint = [](const AnyCodable::Map&) -> std::optional<DestructiveHint> {
        return DestructiveHint{std::nullopt, QStringLiteral("wipes a folder")};
    };
    types.registerDefinition(wipe);
    kit.add("T", "trigger.manual");
    kit.add("W", "test.wipe");
    kit.connect("T", "W");
    open();
    arming.armed.insert(kit.flow->id());
    presenter.answer = true;

    ConfigFieldView view(context("T", field("path", ConfigFieldType::Text)));
    auto* text = view.findChild<TemplateTextField*>();
    for (int i = 0; i < 10; ++i) {
        QTest::keyClicks(text, QString::number(i));
        scheduler.advance(0.1);  // typing faster than the quiet time
    }
    EXPECT_EQ(kit.node("T")->config().value("path"), AnyCodable(QStringLiteral("0123456789")));
    EXPECT_EQ(arming.calls, QStringList{"disarm"}) << "disarmed at once, not re-armed between keystrokes";
    EXPECT_TRUE(presenter.asked.isEmpty());

    scheduler.advance(WorkflowViewModel::kRearmDelay);
    EXPECT_EQ(arming.calls, (QStringList{"disarm", "arm"}));
    EXPECT_EQ(presenter.asked.size(), 1);

    // The next burst is one more cycle; a flow that is not armed is left alone.
    QTest::keyClicks(text, "ab");
    scheduler.advance(WorkflowViewModel::kRearmDelay);
    EXPECT_EQ(arming.calls, (QStringList{"disarm", "arm", "disarm", "arm"}));
    arming.armed.clear();
    arming.calls.clear();
    QTest::keyClicks(text, "c");
    scheduler.advance(WorkflowViewModel::kRearmDelay);
    EXPECT_TRUE(arming.calls.isEmpty());
}
