// Which fields the inspector shows for the operation-driven system, app and
// utility types: a new node (schema defaults) with one choice changed must
// show exactly the fields of that choice, in schema order. A condition on the
// wrong key or value hides a field for good, which no default or id check sees.

#include "catalog/builtin/builtingroups.h"
#include "catalog/configfieldschema.h"

#include <gtest/gtest.h>

namespace {

std::optional<NodeTypeDefinition> systemOrUtilityType(const QString& id)
{
    QList<NodeTypeDefinition> all;
    all << builtInSystemAppSubflowTypes() << builtInUtilityTypes();
    for (const NodeTypeDefinition& type : all) {
        if (type.id == id)
            return type;
    }
    return std::nullopt;
}

struct GroupVisibilityCase {
    const char* typeID;
    const char* key;   // the choice changed from the new node's configuration; null keeps it
    const char* value;
    const char* shown; // visible field keys in order, joined by " "
};

TEST(BuiltInFieldVisibility, EachChoiceShowsItsOwnFields)
{
    const GroupVisibilityCase cases[] = {
        {"action.apple_reminders", nullptr, nullptr, "operation title list dueDate notes priority"},
        {"action.apple_reminders", "operation", "list", "operation list completed limit"},
        {"action.apple_reminders", "operation", "mark_complete", "operation title list markAs"},
        {"action.apple_reminders", "operation", "list_lists", "operation"},
        {"action.apple_notes", nullptr, nullptr, "operation title body folder"},
        {"action.apple_notes", "operation", "append", "operation noteName content"},
        {"action.apple_notes", "operation", "search", "operation query searchFolder limit"},
        {"action.apple_music", nullptr, nullptr, "action searchQuery searchType shuffle startAt"},
        {"action.apple_music", "action", "pause", "action shuffle startAt"},
        {"action.bluetooth_scan", nullptr, nullptr, "target includePairedOffline"},
        {"action.bluetooth_scan", "target", "specific", "target device includePairedOffline"},
        {"utility.timer", nullptr, nullptr, "mode timerName"},
        {"utility.timer", "mode", "stop", "mode stopTimerName"},
    };
    for (const GroupVisibilityCase& c : cases) {
        SCOPED_TRACE(std::string(c.typeID) + " " + (c.value ? c.value : "(new node)"));
        const std::optional<NodeTypeDefinition> type = systemOrUtilityType(c.typeID);
        ASSERT_TRUE(type.has_value());
        AnyCodable::Map config;
        for (const ConfigFieldSchema& field : type->configSchema) {
            if (field.defaultValue && !config.contains(field.id))
                config.insert(field.id, *field.defaultValue);
        }
        if (c.key)
            config.insert(c.key, QString::fromUtf8(c.value));

        const ConfigFormLayout layout = configFormLayout(type->configSchema, config);
        QStringList shown;
        for (const ConfigFieldSchema& field : layout.ungrouped)
            shown << field.id;
        EXPECT_EQ(shown.join(' ').toStdString(), c.shown);
        EXPECT_TRUE(layout.sections.isEmpty());
    }
}

} // namespace
