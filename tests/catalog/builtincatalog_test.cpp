// Rules that hold across the whole built-in catalogue, whichever group a type
// comes from.

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace {

const QStringList kExpectedOrder = {
    "trigger.file_changed",     "trigger.directory_changed",
    "trigger.schedule",         "trigger.app_event",
    "trigger.webhook",          "trigger.clipboard",
    "trigger.input",            "trigger.system_event",
    "trigger.device_event",     "trigger.keyboard_shortcut",
    "trigger.photo_added",      "emitter.resource_monitor",
    "emitter.process",          "condition.compare",
    "action.script",            "action.notification",
    "action.api_request",       "action.delay",
    "action.keep_awake",        "action.allow_sleep",
    "action.copy_to_clipboard", "action.log_to_file",
    "action.user_input",        "action.set_value",
    "action.open_url",          "action.open_file",
    "action.move_file",         "action.rename_file",
    "action.zip",               "action.unzip",
    "action.bluetooth_scan",    "action.run_ferrowisp",
    "action.move_trash",        "action.delete_file",
    "action.write_file",        "action.simulate_keys",
    "action.apple_notes",       "action.apple_music",
    "action.apple_reminders",   "ai.prompt",
    "ai.agent",                 "transformer.for_each",
    "control.while",            "transformer.template",
    "transformer.math",         "transformer.map_keys",
    "transformer.extract_text_ocr", "transformer.extract_image_metadata",
    "transformer.extract_text_pdf", "action.breakpoint",
    "note",                     "utility.log_viewer",
    "utility.file_log_viewer",  "utility.time_series_viewer",
    "utility.log",              "utility.timer",
};

class BuiltInCatalogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_types = builtInNodeTypes();
        registerBuiltInNodeTypes(m_registry);
    }

    QList<NodeTypeDefinition> m_types;
    NodeTypeRegistry m_registry;
};

TEST_F(BuiltInCatalogTest, RegistersEveryTypeInTheFixedOrder)
{
    QStringList ids;
    for (const auto& type : m_types)
        ids.append(type.id);
    EXPECT_EQ(ids.join('\n').toStdString(), kExpectedOrder.join('\n').toStdString());

    EXPECT_EQ(m_registry.allDefinitions().size(), kExpectedOrder.size());
    for (const auto& id : kExpectedOrder)
        EXPECT_TRUE(m_registry.definition(id).has_value()) << id.toStdString();
}

TEST_F(BuiltInCatalogTest, IdsAreCategoryDotSnakeCase)
{
    // "note" is the catalogue's one id without a category word.
    const QRegularExpression form(QStringLiteral("^[a-z]+\\.[a-z][a-z0-9]*(_[a-z0-9]+)*$"));
    for (const auto& type : m_types) {
        if (type.id == QLatin1String("note"))
            continue;
        EXPECT_TRUE(form.match(type.id).hasMatch()) << type.id.toStdString();
    }
}

TEST_F(BuiltInCatalogTest, PortsAreNamedByDirectionAndPassThroughNamesAnOutlet)
{
    for (const auto& type : m_types) {
        QSet<QString> seen;
        for (const auto& port : type.ports) {
            const QString prefix =
                port.direction == PortDirection::Inlet ? QStringLiteral("inlet_") : QStringLiteral("outlet_");
            EXPECT_TRUE(port.id.startsWith(prefix) && port.id.size() > prefix.size())
                << type.id.toStdString() << " " << port.id.toStdString();
            EXPECT_FALSE(seen.contains(port.id)) << type.id.toStdString() << " " << port.id.toStdString();
            seen.insert(port.id);
        }
        // Inlets come first in every built-in type.
        bool sawOutlet = false;
        for (const auto& port : type.ports) {
            if (port.direction == PortDirection::Outlet)
                sawOutlet = true;
            else
                EXPECT_FALSE(sawOutlet) << type.id.toStdString();
        }
        if (type.passthroughOutletID) {
            bool isOutlet = false;
            for (const auto& port : type.outlets())
                isOutlet = isOutlet || port.id == *type.passthroughOutletID;
            EXPECT_TRUE(isOutlet) << type.id.toStdString();
        }
    }
}

TEST_F(BuiltInCatalogTest, StartNodesHaveNoInletAndTriggersEndWithCustomArguments)
{
    int triggers = 0;
    for (const auto& type : m_types) {
        const bool starts = type.category == NodeCategory::Trigger || type.category == NodeCategory::Emitter;
        if (starts) {
            EXPECT_TRUE(type.inlets().isEmpty()) << type.id.toStdString();
        } else if (type.id != QLatin1String("note")) {
            EXPECT_FALSE(type.inlets().isEmpty()) << type.id.toStdString();
        }

        bool hasCustomArgs = false;
        for (const auto& field : type.configSchema)
            hasCustomArgs = hasCustomArgs || field.id == QLatin1String("customArgs");
        if (type.category != NodeCategory::Trigger) {
            EXPECT_FALSE(hasCustomArgs) << type.id.toStdString();
            continue;
        }
        ++triggers;
        ASSERT_FALSE(type.configSchema.isEmpty()) << type.id.toStdString();
        const ConfigFieldSchema& last = type.configSchema.last();
        EXPECT_EQ(last.id.toStdString(), "customArgs") << type.id.toStdString();
        EXPECT_EQ(last.label.toStdString(), "Custom Arguments");
        EXPECT_EQ(last.fieldType, ConfigFieldType::KeyValue);
        EXPECT_FALSE(last.defaultValue || last.placeholder || last.options || last.visibleWhen || last.group)
            << type.id.toStdString();
        ASSERT_EQ(type.ports.size(), 1) << type.id.toStdString();
        EXPECT_EQ(type.ports.first().id.toStdString(), "outlet_output");
    }
    EXPECT_EQ(triggers, 11);
}

TEST_F(BuiltInCatalogTest, SchemasAreConsistent)
{
    // Lower camel case, with the one snake-case key the URL opener keeps.
    const QRegularExpression keyForm(QStringLiteral("^[a-z][A-Za-z0-9]*$"));
    for (const auto& type : m_types) {
        const std::string where = type.id.toStdString();
        QSet<QString> keys;
        for (const auto& field : type.configSchema)
            keys.insert(field.id);

        QHash<QString, int> occurrences;
        for (const auto& field : type.configSchema) {
            const std::string what = where + " " + field.id.toStdString();
            if (field.id != QLatin1String("allow_non_http_schemes")) {
                EXPECT_TRUE(keyForm.match(field.id).hasMatch()) << what;
            }
            ++occurrences[field.id];

            if (field.fieldType == ConfigFieldType::Dropdown) {
                ASSERT_TRUE(field.options && !field.options->isEmpty()) << what;
                if (field.defaultValue) {
                    const auto chosen = field.defaultValue->stringValue();
                    ASSERT_TRUE(chosen.has_value()) << what;
                    bool listed = false;
                    for (const auto& option : *field.options)
                        listed = listed || option.id == *chosen;
                    EXPECT_TRUE(listed) << what;
                }
            } else {
                EXPECT_FALSE(field.options.has_value()) << what;
            }

            if (field.visibleWhen) {
                EXPECT_TRUE(keys.contains(field.visibleWhen->key) && field.visibleWhen->key != field.id) << what;
            }
            if (field.consumes) {
                for (const auto& consumed : *field.consumes)
                    EXPECT_TRUE(keys.contains(consumed)) << what;
            }
            if (field.fieldType == ConfigFieldType::ModelPicker) {
                // The model picker's placeholder names the provider field.
                ASSERT_TRUE(field.placeholder.has_value()) << what;
                EXPECT_TRUE(keys.contains(*field.placeholder)) << what;
            }
        }
        // A key may repeat only when each occurrence is shown under a
        // condition of its own.
        for (const auto& field : type.configSchema) {
            if (occurrences.value(field.id) > 1) {
                EXPECT_TRUE(field.visibleWhen.has_value()) << where << " " << field.id.toStdString();
            }
        }
    }
}

TEST_F(BuiltInCatalogTest, DestructiveMarksAreWhereExpected)
{
    const QSet<QString> alwaysDestructive = {"action.move_trash", "action.delete_file"};
    const QSet<QString> hinted = {"action.script",     "action.api_request", "action.move_file",
                                  "action.rename_file", "action.move_trash", "action.write_file",
                                  "action.simulate_keys", "ai.agent"};
    for (const auto& type : m_types) {
        EXPECT_EQ(type.isDestructive, alwaysDestructive.contains(type.id)) << type.id.toStdString();
        EXPECT_EQ(bool(type.destructiveHint), hinted.contains(type.id)) << type.id.toStdString();
        EXPECT_FALSE(type.systemDependency.has_value()) << type.id.toStdString();
    }
}

} // namespace
