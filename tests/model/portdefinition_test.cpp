#include "model/portdefinition.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using T = PortDataType;

TEST(PortDefinitionTest, Compatibility)
{
    struct Case {
        T outlet;
        T inlet;
        bool allowed;
    };
    const Case cases[] = {
        {T::String, T::Json, true},    {T::Json, T::String, true},     {T::String, T::Number, false},
        {T::Number, T::String, true},  {T::Boolean, T::String, true},  {T::File, T::String, true},
        {T::Image, T::String, false},  {T::Image, T::Any, true},       {T::Any, T::Image, true},
        {T::File, T::File, true},      {T::File, T::Image, false},     {T::String, T::File, false},
        {T::String, T::Boolean, false}, {T::Json, T::Number, false},   {T::Number, T::Json, false},
        {T::Image, T::Image, true},    {T::Image, T::File, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((portDataTypeRawValue(c.outlet) + " -> " + portDataTypeRawValue(c.inlet)).toStdString());
        EXPECT_EQ(canConnect(c.outlet, c.inlet), c.allowed);
    }
}

TEST(PortDefinitionTest, RawValuesRoundTripAndRejectOthers)
{
    ASSERT_EQ(allPortDataTypes().size(), 7);
    for (const T type : allPortDataTypes())
        EXPECT_EQ(portDataTypeFromRawValue(portDataTypeRawValue(type)), type);
    EXPECT_EQ(portDataTypeFromRawValue(QStringLiteral("String")), std::nullopt);
    EXPECT_EQ(portDataTypeFromRawValue(QStringLiteral("text")), std::nullopt);
    EXPECT_EQ(portDirectionFromRawValue(QStringLiteral("outlet")), PortDirection::Outlet);
    EXPECT_EQ(portDirectionFromRawValue(QStringLiteral("in")), std::nullopt);
}

TEST(PortDefinitionTest, JsonFormDropsTheColourOverride)
{
    const PortDefinition port{"outlet_done", "Done", PortDirection::Outlet, T::Image, QColor(Qt::red)};
    EXPECT_EQ(port.displayColor(), QColor(Qt::red));
    const JsonValue json = port.toJson();
    EXPECT_EQ(writeJson(json, {.sortKeys = false}).value(),
              QByteArray(R"({"id":"outlet_done","label":"Done","direction":"outlet","dataType":"image"})"));
    const auto back = PortDefinition::fromJson(json);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->colorOverride, std::nullopt);
    EXPECT_EQ(back->displayColor(), portDataTypeColor(T::Image));
    EXPECT_EQ(back->id, port.id);
    EXPECT_EQ(back->dataType, T::Image);
}

TEST(PortDefinitionTest, DecodingFailures)
{
    const char* documents[] = {
        R"({"label": "In", "direction": "inlet", "dataType": "any"})",              // no id
        R"({"id": "inlet_in", "direction": "inlet", "dataType": "any"})",           // no label
        R"({"id": "inlet_in", "label": "In", "dataType": "any"})",                  // no direction
        R"({"id": "inlet_in", "label": "In", "direction": "inlet"})",               // no data type
        R"({"id": "inlet_in", "label": "In", "direction": "input", "dataType": "any"})",
        R"({"id": "inlet_in", "label": "In", "direction": "inlet", "dataType": "text"})",
        R"({"id": 3, "label": "In", "direction": "inlet", "dataType": "any"})",
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        EXPECT_FALSE(PortDefinition::fromJson(QJsonDocument::fromJson(document).object()).has_value());
    }
    EXPECT_FALSE(PortDefinition::fromJson(QJsonValue("inlet_in")).has_value());
}

TEST(PortDefinitionTest, DataTypeColours)
{
    const QColor string = portDataTypeColor(T::String);
    EXPECT_NEAR(string.redF(), 0.55, 1e-4);
    EXPECT_NEAR(string.greenF(), 0.83, 1e-4);
    EXPECT_NEAR(string.blueF(), 0.33, 1e-4);
    EXPECT_NEAR(portDataTypeColor(T::Image).redF(), 0.95, 1e-4);
    EXPECT_EQ(portDataTypeColor(T::Any).alphaF(), 1.0f);
}

} // namespace
