// Typing in an armed flow's fields: a trigger's field restarts that trigger
// once the typing stops, the flow staying armed meanwhile; a field whose
// text makes the flow destructive disarms it at once and arms it again,
// asking once, when the typing stops.

#include "fieldfixture.h"
#include "ui/inspector-kit/templatetextfield.h"
#include "ui/inspector/configfieldview.h"

#include <QTest>

#include <gtest/gtest.h>

using RearmTest = FieldFixture;

TEST_F(RearmTest, TenKeystrokesFollowedOnceWhenTheTypingStops)
{
    NodeTypeDefinition wipe = *types.definition("test.step");
    wipe.id = "test.wipe";
    // Destructive once it has a folder to wipe.
    wipe.destructiveHint = [](const AnyCodable::Map& config) -> std::optional<DestructiveHint> {
        if (config.value("path").stringValue().value_or(QString()).isEmpty())
            return std::nullopt;
        return DestructiveHint{std::nullopt, QStringLiteral("wipes a folder")};
    };
    types.registerDefinition(wipe);
    kit.add("T", "trigger.manual");
    kit.add("W", "test.wipe");
    kit.connect("T", "W");
    open();
    arming.armed.insert(kit.flow->id());
    presenter.answer = true;

    ConfigFieldView trigger(context("T", field("path", ConfigFieldType::Text)));
    auto* text = trigger.findChild<TemplateTextField*>();
    for (int i = 0; i < 10; ++i) {
        QTest::keyClicks(text, QString::number(i));
        scheduler.advance(0.1);  // typing faster than the quiet time
    }
    EXPECT_EQ(kit.node("T")->config().value("path"), AnyCodable(QStringLiteral("0123456789")));
    EXPECT_TRUE(arming.calls.isEmpty()) << "the flow stays armed, its trigger untouched between keystrokes";
    scheduler.advance(WorkflowViewModel::kRearmDelay);
    EXPECT_EQ(arming.calls, QStringList{"refresh"});
    EXPECT_TRUE(presenter.asked.isEmpty()) << "a trigger's edit adds nothing to ask about";

    // The next burst is one more; a flow that is not armed is left alone.
    QTest::keyClicks(text, "ab");
    scheduler.advance(WorkflowViewModel::kRearmDelay);
    EXPECT_EQ(arming.calls, (QStringList{"refresh", "refresh"}));
    arming.armed.clear();
    arming.calls.clear();
    QTest::keyClicks(text, "c");
    scheduler.advance(WorkflowViewModel::kRearmDelay);
    EXPECT_TRUE(arming.calls.isEmpty());

    // Typing the folder to wipe makes the armed flow destructive: disarmed
    // at the first keystroke, armed again once asked, after the typing.
    arming.armed.insert(kit.flow->id());
    ConfigFieldView folder(context("W", field("path", ConfigFieldType::Text)));
    auto* path = folder.findChild<TemplateTextField*>();
    for (const QString& key : {"/", "t", "m", "p"}) {
        QTest::keyClicks(path, key);
        scheduler.advance(0.1);
    }
    EXPECT_EQ(arming.calls, QStringList{"disarm"});
    EXPECT_TRUE(presenter.asked.isEmpty());
    scheduler.advance(WorkflowViewModel::kRearmDelay);
    EXPECT_EQ(arming.calls, (QStringList{"disarm", "arm"}));
    EXPECT_EQ(presenter.asked.size(), 1);
}
