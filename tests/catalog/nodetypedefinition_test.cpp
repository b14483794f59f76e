#include "catalog/nodetypedefinition.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

PortDefinition port(const char* id, PortDirection direction)
{
    return PortDefinition{QString::fromLatin1(id), QString::fromLatin1(id), direction, PortDataType::Any, {}};
}

TEST(NodeTypeDefinitionTest, InletsAndOutletsKeepDeclarationOrder)
{
    NodeTypeDefinition definition;
    definition.ports = {port("inlet_a", PortDirection::Inlet), port("outlet_x", PortDirection::Outlet),
                        port("outlet_y", PortDirection::Outlet), port("inlet_b", PortDirection::Inlet)};
    EXPECT_EQ(definition.inlets(), (QList<PortDefinition>{definition.ports[0], definition.ports[3]}));
    EXPECT_EQ(definition.outlets(), (QList<PortDefinition>{definition.ports[1], definition.ports[2]}));
    EXPECT_TRUE(NodeTypeDefinition().inlets().isEmpty());
    EXPECT_TRUE(NodeTypeDefinition().outlets().isEmpty());
    EXPECT_EQ(NodeTypeDefinition().hint({}), std::nullopt);
}

TEST(NodeTypeDefinitionTest, CategoryRawValues)
{
    ASSERT_EQ(allNodeCategories().size(), 7);
    EXPECT_EQ(allNodeCategories().first(), NodeCategory::Trigger);
    EXPECT_EQ(allNodeCategories().last(), NodeCategory::Utility);
    for (const NodeCategory category : allNodeCategories())
        EXPECT_EQ(nodeCategoryFromRawValue(nodeCategoryRawValue(category)), category);
    EXPECT_EQ(nodeCategoryFromRawValue("ai"), NodeCategory::Ai);
    EXPECT_EQ(nodeCategoryFromRawValue("Trigger"), std::nullopt);
}

TEST(NodeTypeDefinitionTest, CategoryColours)
{
    // Base colours with saturation x1.18 and brightness x1.22 (capped at 1),
    // hue kept. Every brightened colour stays dark enough (luminance at most
    // about 0.24) for white text.
    struct Case {
        NodeCategory category;
        double red, green, blue;
    };
    const Case cases[] = {
        {NodeCategory::Trigger, 0.0746, 0.6015, 0.2833},     {NodeCategory::Emitter, 0.0006, 0.5721, 0.5966},
        {NodeCategory::Condition, 0.7942, 0.3091, 0.4516},   {NodeCategory::Transformer, 0.7576, 0.3891, 0.0004},
        {NodeCategory::Action, 0.2849, 0.4865, 0.8723},      {NodeCategory::Ai, 0.607, 0.3809, 0.7869},
        {NodeCategory::Utility, 0.4751, 0.5039, 0.5514},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nodeCategoryRawValue(c.category).toStdString());
        const QColor colour = nodeCategoryColor(c.category);
        EXPECT_NEAR(colour.redF(), c.red, 2e-4);
        EXPECT_NEAR(colour.greenF(), c.green, 2e-4);
        EXPECT_NEAR(colour.blueF(), c.blue, 2e-4);
        EXPECT_EQ(colour.alphaF(), 1.0f);
        EXPECT_EQ(nodeCategoryForegroundColor(c.category), QColor(Qt::white));
    }
}

TEST(NodeTypeDefinitionTest, SystemDependencyLookup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tool = dir.filePath("tool");
    QFile file(tool);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    const QString plain = dir.filePath("plain");
    QFile(plain).open(QIODevice::WriteOnly);
    ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    struct Case {
        const char* name;
        SystemDependency dependency;
        bool installed;
    };
    const Case cases[] = {
        {"search path that is an executable", {"no-such-tool-xyz", "", {plain, tool}}, true},
        {"search path is tested as written", {"tool", "", {dir.path()}}, false},
        {"not executable, not on PATH", {"no-such-tool-xyz", "", {plain}}, false},
        {"on PATH", {"sh", "", {}}, true},
        {"empty name", {"", "", {}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.dependency.isInstalled(), c.installed);
    }
}

} // namespace
