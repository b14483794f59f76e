// The file, key-press and agent types carry the right destructive flag and
// hint function: each hinted type answers several configurations, so a hint
// function attached to the wrong type (or a flag on the wrong one) shows here.

#include "catalog/builtin/builtingroups.h"
#include "catalog/nodetypedefinition.h"

#include <gtest/gtest.h>

namespace {

std::optional<NodeTypeDefinition> groupType(const QString& id)
{
    QList<NodeTypeDefinition> all;
    all << builtInFileDocumentTypes() << builtInSystemAppSubflowTypes() << builtInAITypes()
        << builtInLoopTransformerTypes() << builtInUtilityTypes();
    for (const NodeTypeDefinition& type : all) {
        if (type.id == id)
            return type;
    }
    return std::nullopt;
}

struct HintCase {
    const char* typeID;
    AnyCodable::Map config;
    const char* expected; // the hint's field, "(none)" for a hint without field, nullptr for no hint
};

TEST(BuiltInDestructiveWiring, HintsFollowTheConfiguration)
{
    const HintCase cases[] = {
        {"action.move_trash", {}, nullptr},
        {"action.move_trash", {{"permanent", true}}, "permanent"},
        {"action.move_trash", {{"permanent", false}}, nullptr},
        {"action.move_trash", {{"permanent", "true"}}, nullptr}, // text, not a boolean
        {"action.write_file", {}, "mode"},                       // a missing mode overwrites
        {"action.write_file", {{"mode", "overwrite"}}, "mode"},
        {"action.write_file", {{"mode", "append"}}, nullptr},
        {"action.simulate_keys", {{"shortcut", "CMD+Q"}}, "shortcut"},
        {"action.simulate_keys", {{"shortcut", ""}}, nullptr},
        {"action.simulate_keys", {}, nullptr},
        {"ai.agent", {{"tool_write_file", true}}, "(none)"},
        {"ai.agent", {{"tool_write_file", false}}, nullptr},
        {"ai.agent", {{"tool_web_search", true}}, nullptr},
    };
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.typeID);
        const std::optional<NodeTypeDefinition> type = groupType(c.typeID);
        ASSERT_TRUE(type.has_value());
        ASSERT_TRUE(bool(type->destructiveHint));
        const std::optional<DestructiveHint> hint = type->destructiveHint(c.config);
        if (!c.expected) {
            EXPECT_FALSE(hint.has_value());
            continue;
        }
        ASSERT_TRUE(hint.has_value());
        EXPECT_EQ(hint->fieldID.value_or("(none)").toStdString(), c.expected);
        EXPECT_FALSE(hint->copy.isEmpty());
    }
}

} // namespace
