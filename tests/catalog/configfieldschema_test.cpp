#include "catalog/configfieldschema.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using Config = AnyCodable::Map;

ConfigFieldSchema field(const char* id, std::optional<VisibilityCondition> when = std::nullopt,
                        std::optional<QString> group = std::nullopt, std::optional<QStringList> consumes = std::nullopt)
{
    ConfigFieldSchema schema;
    schema.id = QString::fromLatin1(id);
    schema.label = schema.id;
    schema.visibleWhen = when;
    schema.group = group;
    schema.consumes = consumes;
    return schema;
}

QStringList idsOf(const QList<ConfigFieldSchema>& fields)
{
    QStringList ids;
    for (const ConfigFieldSchema& f : fields)
        ids.append(f.id);
    return ids;
}

TEST(ConfigFieldSchemaTest, Visibility)
{
    const VisibilityCondition notGet{"method", "GET", true};
    const VisibilityCondition usb{"event", "usb_connected", false};
    struct Case {
        const char* name;
        VisibilityCondition condition;
        Config config;
        bool shown;
    };
    const Case cases[] = {
        {"POST shows", notGet, {{"method", "POST"}}, true},
        {"GET hides", notGet, {{"method", "GET"}}, false},
        {"missing counts as empty", notGet, {}, true},
        {"boolean counts as empty", usb, {{"event", true}}, false},
        {"match shows", usb, {{"event", "usb_connected"}}, true},
        {"case-sensitive", usb, {{"event", "USB_connected"}}, false},
        {"empty value matches a boolean", VisibilityCondition{"flag", "", false}, {{"flag", true}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(field("x", c.condition).isVisible(c.config), c.shown);
    }
    EXPECT_TRUE(field("x").isVisible({}));
}

TEST(ConfigFieldSchemaTest, JsonForm)
{
    EXPECT_EQ(writeJson(field("path").toJson(), {.sortKeys = false}).value(),
              QByteArray(R"({"id":"path","label":"path","fieldType":"text","isSecret":false})"));

    ConfigFieldSchema full = field("method", VisibilityCondition{"a", "b", true}, "Headers", QStringList{"x"});
    full.fieldType = ConfigFieldType::Dropdown;
    full.defaultValue = AnyCodable(AnyCodable::Map{{"n", 2}});
    full.placeholder = "GET";
    full.options = QList<DropdownOption>{{"GET", "Get"}, {"POST", "Post"}};
    full.isSecret = true;
    const QByteArray text = writeJson(full.toJson(), {.sortKeys = false}).value();
    EXPECT_EQ(text, QByteArray(R"({"id":"method","label":"method","fieldType":"dropdown","isSecret":true,)"
                               R"("defaultValue":{"n":2},"placeholder":"GET",)"
                               R"("options":[{"id":"GET","label":"Get"},{"id":"POST","label":"Post"}],)"
                               R"("visibleWhen":{"key":"a","value":"b","negate":true},"group":"Headers",)"
                               R"("consumes":["x"]})"));
    const auto back = ConfigFieldSchema::fromJson(parseJson(text).value());
    ASSERT_TRUE(back.has_value()) << back.error().description.toStdString();
    EXPECT_EQ(*back, full);
    EXPECT_EQ(back->defaultValue->mapValue()->value("n").kind(), AnyCodable::Kind::Integer);
}

TEST(ConfigFieldSchemaTest, Decoding)
{
    struct Case {
        const char* json;
        bool decodes;
    };
    const Case cases[] = {
        {R"({"id": "a", "label": "A", "fieldType": "text", "isSecret": false})", true},
        {R"({"id": "a", "label": "A", "fieldType": "text"})", false},                    // isSecret required
        {R"({"id": "a", "label": "A", "fieldType": "Text", "isSecret": false})", false}, // raw values exact
        {R"({"id": "a", "label": "A", "fieldType": "runFerrowispPicker", "isSecret": false})", true},
        {R"({"id": "a", "label": "A", "fieldType": "text", "isSecret": false, "placeholder": null})", true},
        {R"({"id": "a", "label": "A", "fieldType": "text", "isSecret": false, "visibleWhen": {"key": "k"}})", false},
        {R"({"id": "a", "label": "A", "fieldType": "text", "isSecret": false, "options": [{"id": "x"}]})", false},
        {R"({"label": "A", "fieldType": "text", "isSecret": false})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto decoded = ConfigFieldSchema::fromJson(QJsonDocument::fromJson(c.json).object());
        EXPECT_EQ(decoded.has_value(), c.decodes);
        if (decoded)
            EXPECT_EQ(decoded->placeholder, std::nullopt);
    }
    EXPECT_EQ(configFieldTypeFromRawValue("runFerrowispPicker"), ConfigFieldType::RunFerrowispPicker);
    EXPECT_EQ(allConfigFieldTypes().size(), 19);
}

TEST(ConfigFieldSchemaTest, WithGroupReplacesTheSection)
{
    const ConfigFieldSchema grouped = field("token", std::nullopt, "Headers").withGroup("Authorization");
    EXPECT_EQ(grouped.group, QStringLiteral("Authorization"));
    EXPECT_EQ(grouped.id, QStringLiteral("token"));
}

TEST(ConfigFieldSchemaTest, FormLayout)
{
    // A rename node: the operations editor consumes "newName".
    const QList<ConfigFieldSchema> rename{field("newName"), field("operations", {}, {}, QStringList{"newName"}),
                                          field("overwrite")};
    EXPECT_EQ(idsOf(configFormLayout(rename, {}).ungrouped), (QStringList{"operations", "overwrite"}));

    const QList<ConfigFieldSchema> request{
        field("url"),
        field("authToken", VisibilityCondition{"auth", "bearer", false}, "Authorization"),
        field("headers", {}, "Headers"),
        field("method"),
        field("authUser", VisibilityCondition{"auth", "basic", false}, "Authorization"),
    };
    const ConfigFormLayout bearer = configFormLayout(request, {{"auth", "bearer"}});
    EXPECT_EQ(idsOf(bearer.ungrouped), (QStringList{"url", "method"}));
    ASSERT_EQ(bearer.sections.size(), 2);
    EXPECT_EQ(bearer.sections[0].group, QStringLiteral("Authorization"));
    EXPECT_EQ(idsOf(bearer.sections[0].fields), QStringList{"authToken"});
    EXPECT_EQ(bearer.sections[1].group, QStringLiteral("Headers"));

    // With every field of a section hidden, the section goes too.
    const ConfigFormLayout none = configFormLayout(request, {});
    ASSERT_EQ(none.sections.size(), 1);
    EXPECT_EQ(none.sections[0].group, QStringLiteral("Headers"));
}

} // namespace
