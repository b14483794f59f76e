// The field-row slot: what an editor reads and writes, and the model's name
// write that the panel's name field uses.

#include "store/workflowstore.h"
#include "ui/editor/modelfixture.h"
#include "ui/inspector/fieldslots.h"

#include <gtest/gtest.h>

using FieldSlotTest = ModelFixture;

TEST_F(FieldSlotTest, ARowReadsTheStoredValueElseTheDefaultAndWritesWithoutTouchingTheDefault)
{
    struct Case {
        const char* name;
        std::optional<AnyCodable> stored;
        std::optional<AnyCodable> defaultValue;
        QString text;
        double number;
        bool flag;
    };
    const Case cases[] = {
        {"absent, no default", {}, {}, "", 0, false},
        {"absent, default shown", {}, AnyCodable(QStringLiteral("dflt")), "dflt", 0, false},
        {"stored text wins over the default", AnyCodable(QStringLiteral("x")), AnyCodable(QStringLiteral("d")), "x", 0, false},
        {"an integer reads as a number, not as text", AnyCodable(5), {}, "", 5, false},
        {"a double", AnyCodable(2.5), {}, "", 2.5, false},
        {"a boolean only as a boolean", AnyCodable(true), {}, "", 0, true},
        {"text under a number field is 0", AnyCodable(QStringLiteral("7")), {}, "7", 0, false},
    };
    for (const Case& c : cases) {
        EditorFlow flow(types, clock);
        AnyCodable::Map config;
        if (c.stored)
            config.insert("k", *c.stored);
        const QUuid id = flow.add("N", "test.step", config);
        kit.flow = flow.flow;
        WorkflowViewModel& vm = open();
        FieldContext context;
        context.schema.id = "k";
        context.schema.defaultValue = c.defaultValue;
        context.node = flow.node("N");
        context.workflowVM = &vm;
        EXPECT_EQ(context.textValue(), c.text) << c.name;
        EXPECT_EQ(context.numberValue(), c.number) << c.name;
        EXPECT_EQ(context.boolValue(), c.flag) << c.name;
        EXPECT_EQ(flow.node("N")->config().contains("k"), c.stored.has_value()) << c.name << ": reading never writes";
        context.write(AnyCodable(QStringLiteral("typed")));
        EXPECT_EQ(flow.node("N")->config().value("k"), AnyCodable(QStringLiteral("typed"))) << c.name;
        EXPECT_EQ(flow.flow->node(id)->config().size(), 1) << c.name;
    }
}

TEST_F(FieldSlotTest, TheNameWriteClearsOnEmptyKeepsBlanksAndSavesAnInlineRename)
{
    WorkflowStore flows(db.manager(), clock);
    EditorFlow called(types, clock);
    called.add("X", "test.step");
    ASSERT_TRUE(flows.save(*called.flow).has_value());
    kit.add("R", "test.step");
    WorkflowViewModel& vm = open();

    const QDateTime before = kit.flow->updatedAt();
    clock.advance(5);
    vm.setNodeCustomName(kit.id("R"), "   ");
    EXPECT_EQ(kit.node("R")->customName(), std::optional<QString>("   ")) << "stored untrimmed";
    EXPECT_GT(kit.flow->updatedAt(), before);
    vm.setNodeCustomName(kit.id("R"), "");
    EXPECT_EQ(kit.node("R")->customName(), std::nullopt);
    EXPECT_EQ(vm.undoManager().canUndo(), false) << "no undo step";

    vm.beginSharedFlowEdit(kit.id("R"), called.flow->id(), called.id("X"));
    ASSERT_TRUE(vm.sharedFlowEditVM());
    vm.sharedFlowEditVM()->setNodeCustomName(called.id("X"), "Renamed inline");
    // Saved after the quiet time while the edit is still open, as a
    // configuration edit is: a crash or a closed window later loses nothing.
    scheduler.advance(WorkflowViewModel::kInlineSaveDelay + 0.1);
    cache.waitForSaves();
    auto stored = flows.workflow(called.flow->id());
    ASSERT_TRUE(stored.has_value() && *stored);
    EXPECT_EQ((*stored)->node(called.id("X"))->customName(), std::optional<QString>("Renamed inline"))
        << "an inline rename reaches the called flow's stored record";
    vm.endSharedFlowEdit();
}
