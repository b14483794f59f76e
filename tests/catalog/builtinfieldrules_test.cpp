// How the start, condition and action types' schemas behave for a node: which
// fields a configuration shows, which defaults a fresh node starts from, and
// which configurations the catalogue's hint functions flag.

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"

#include <gtest/gtest.h>

namespace {

class BuiltInFieldRulesTest : public ::testing::Test {
protected:
    void SetUp() override { registerBuiltInNodeTypes(m_registry); }

    NodeTypeDefinition type(const char* id) const
    {
        const auto found = m_registry.definition(QString::fromLatin1(id));
        EXPECT_TRUE(found.has_value()) << id;
        return found.value_or(NodeTypeDefinition{});
    }

    // The configuration a freshly added node starts with.
    AnyCodable::Map defaults(const NodeTypeDefinition& definition) const
    {
        AnyCodable::Map config;
        for (const auto& field : definition.configSchema) {
            if (field.defaultValue)
                config.insert(field.id, *field.defaultValue);
        }
        return config;
    }

    NodeTypeRegistry m_registry;
};

struct FieldVisibilityCase {
    const char* typeID;
    std::vector<std::pair<const char*, AnyCodable>> changes; // applied over the defaults
    const char* visible;                                     // visible field ids, in schema order
};

TEST_F(BuiltInFieldRulesTest, ConfigurationDecidesWhichFieldsAreShown)
{
    const FieldVisibilityCase cases[] = {
        {"trigger.schedule", {}, "interval customArgs"},
        {"trigger.schedule", {{"interval", "custom"}}, "interval customSeconds customArgs"},
        {"trigger.input", {}, "inputType textInput customArgs"},
        {"trigger.input", {{"inputType", "json"}}, "inputType jsonInput customArgs"},
        {"trigger.input", {{"inputType", "file"}}, "inputType fileInput customArgs"},
        {"trigger.system_event", {}, "event customArgs"},
        {"trigger.system_event", {{"event", "bluetooth_connected"}},
         "event bluetoothDeviceFilter bluetoothPairedOnly customArgs"},
        {"trigger.system_event", {{"event", "bluetooth_disconnected"}},
         "event bluetoothDeviceFilterDisconnect bluetoothPairedOnlyDisconnect customArgs"},
        {"trigger.device_event", {}, "event deviceFilter customArgs"},
        {"trigger.device_event", {{"event", "usb_disconnected"}}, "event deviceFilterDisconnect customArgs"},
        {"trigger.device_event", {{"event", "display_connected"}}, "event customArgs"},
        // A boolean under the watched key never equals a text value.
        {"trigger.device_event", {{"event", true}}, "event customArgs"},
        {"emitter.resource_monitor", {}, "metric pollInterval"},
        {"emitter.resource_monitor", {{"metric", "disk_space"}}, "metric pollInterval diskPath"},
        {"action.api_request", {}, "method url headers authType"},
        {"action.api_request", {{"method", "POST"}}, "method url body headers authType"},
        {"action.api_request", {{"method", "DELETE"}}, "method url body headers authType"},
        {"action.api_request", {{"authType", "basic"}}, "method url headers authType authUsername authPassword"},
        {"action.api_request", {{"authType", "bearer"}}, "method url headers authType authBearerToken"},
        {"action.api_request", {{"authType", "api_key"}},
         "method url headers authType authApiKeyName authApiKeyValue authApiKeyIn"},
        {"action.copy_to_clipboard", {}, "mode"},
        {"action.copy_to_clipboard", {{"mode", "text"}}, "mode text"},
        {"action.copy_to_clipboard", {{"mode", "file"}}, "mode filePath"},
        {"action.user_input", {}, "title message inputType defaultValue cacheMode"},
        {"action.user_input", {{"inputType", "choice"}}, "title message inputType choices cacheMode"},
        {"action.user_input", {{"inputType", "directory"}}, "title message inputType cacheMode"},
        {"action.log_to_file", {}, "filePath format includeTimestamp"},
        {"action.log_to_file", {{"format", "text"}}, "filePath format lineTemplate"},
        {"action.log_to_file", {{"format", "csv"}}, "filePath format"},
        {"action.set_value", {}, "key type value"},
        {"action.set_value", {{"type", "json"}}, "key type value"},
        {"action.set_value", {{"type", "boolean"}}, "key type boolValue"},
    };
    for (const auto& c : cases) {
        const NodeTypeDefinition definition = type(c.typeID);
        AnyCodable::Map config = defaults(definition);
        for (const auto& [key, value] : c.changes)
            config.insert(QString::fromLatin1(key), value);
        QStringList visible;
        for (const auto& field : definition.configSchema) {
            if (field.isVisible(config))
                visible.append(field.id);
        }
        EXPECT_EQ(visible.join(' ').toStdString(), c.visible) << c.typeID;
    }
}

TEST_F(BuiltInFieldRulesTest, CredentialsAreSecretAndGrouped)
{
    const NodeTypeDefinition request = type("action.api_request");
    QStringList secret, headers, authorization, ungrouped;
    for (const auto& field : request.configSchema) {
        if (field.isSecret)
            secret.append(field.id);
        if (!field.group)
            ungrouped.append(field.id);
        else if (*field.group == QLatin1String("Headers"))
            headers.append(field.id);
        else if (*field.group == QLatin1String("Authorization"))
            authorization.append(field.id);
    }
    EXPECT_EQ(secret.join(' ').toStdString(), "authPassword authBearerToken authApiKeyValue");
    EXPECT_EQ(ungrouped.join(' ').toStdString(), "method url body");
    EXPECT_EQ(headers.join(' ').toStdString(), "headers");
    EXPECT_EQ(authorization.join(' ').toStdString(),
              "authType authUsername authPassword authBearerToken authApiKeyName authApiKeyValue authApiKeyIn");

    // The webhook's shared secret is the only secret among the start types.
    for (const auto& definition : builtInNodeTypes()) {
        if (definition.category != NodeCategory::Trigger && definition.category != NodeCategory::Emitter)
            continue;
        for (const auto& field : definition.configSchema) {
            EXPECT_EQ(field.isSecret, definition.id == QLatin1String("trigger.webhook") &&
                                          field.id == QLatin1String("secret"))
                << definition.id.toStdString() << " " << field.id.toStdString();
        }
    }
}

TEST_F(BuiltInFieldRulesTest, RenameOperationsTakeOverTheBaseName)
{
    const NodeTypeDefinition rename = type("action.rename_file");
    const ConfigFormLayout layout = configFormLayout(rename.configSchema, defaults(rename));
    QStringList shown;
    for (const auto& field : layout.ungrouped)
        shown.append(field.id);
    EXPECT_EQ(shown.join(' ').toStdString(), "operations overwrite");
    EXPECT_TRUE(layout.sections.isEmpty());
}

struct FieldHintCase {
    const char* typeID;
    std::vector<std::pair<const char*, AnyCodable>> changes; // applied over the defaults
    const char* fieldID;                                      // nullptr: no hint expected
};

TEST_F(BuiltInFieldRulesTest, FreshAndEditedNodesGetTheRightHints)
{
    const FieldHintCase cases[] = {
        {"action.move_file", {}, "overwrite"}, // a fresh move overwrites
        {"action.move_file", {{"mode", "copy"}}, nullptr},
        {"action.move_file", {{"overwrite", false}}, nullptr},
        {"action.rename_file", {}, nullptr},
        {"action.rename_file", {{"overwrite", true}}, "overwrite"},
        {"action.script", {}, nullptr},
        {"action.script", {{"script", "rm -rf ~/old"}}, "script"},
        {"action.script", {{"script", "echo done"}}, nullptr},
        {"action.api_request", {}, nullptr},
        {"action.api_request", {{"method", "DELETE"}}, "method"},
        {"action.delay", {}, nullptr},
        {"trigger.webhook", {{"method", "DELETE"}}, nullptr}, // receiving a DELETE destroys nothing
    };
    for (const auto& c : cases) {
        const NodeTypeDefinition definition = type(c.typeID);
        AnyCodable::Map config = defaults(definition);
        for (const auto& [key, value] : c.changes)
            config.insert(QString::fromLatin1(key), value);
        const auto hint = definition.hint(config);
        ASSERT_EQ(hint.has_value(), c.fieldID != nullptr) << c.typeID;
        if (hint) {
            EXPECT_EQ(hint->fieldID.value_or(QString()).toStdString(), c.fieldID) << c.typeID;
            EXPECT_FALSE(hint->copy.isEmpty());
        }
    }
}

} // namespace
