// Transformer node types that repeat part of a flow (for-each and while loops)
// or reshape the payload (text template, arithmetic, key mapping).

#include "catalog/builtin/builtingroups.h"
#include "catalog/builtin/definitionhelpers.h"
#include "catalog/nodetypeids.h"

namespace {

using Field = CatalogField;
using Type = ConfigFieldType;

NodeTypeDefinition transformerType(const QString& id, const QString& name, const QString& icon,
                                   const QString& description, PortDataType outletType)
{
    return catalogType(id, NodeCategory::Transformer, name, icon, description, {catalogInputInlet(), catalogOutputOutlet(outletType)});
}

// Both loops: the body hangs off the orange Loop outlet, the flow goes on from
// the green Done outlet, which is also where a disabled loop sends its input.
NodeTypeDefinition loopType(const QString& id, const QString& name, const QString& icon, const QString& description)
{
    NodeTypeDefinition type = transformerType(id, name, icon, description, PortDataType::Any);
    type.ports = {
        catalogInputInlet(),
        catalogOutlet("outlet_loop", "Loop", PortDataType::Any, QColor::fromRgbF(0.92f, 0.55f, 0.25f, 1.0f)),
        catalogOutlet("outlet_done", "Done", PortDataType::Any, QColor::fromRgbF(0.5f, 0.8f, 0.5f, 1.0f)),
    };
    type.passthroughOutletID = QStringLiteral("outlet_done");
    return type;
}

NodeTypeDefinition forEach()
{
    NodeTypeDefinition type = loopType(NodeTypeID::transformerForEach, "For Each",
                                       "arrow.trianglehead.2.counterclockwise.rotate.90",
                                       "Iterate over an array, executing downstream nodes once per item");
    type.configSchema = {
        Field("arrayKey", "Loop Over", Type::VariablePicker).placeholder("Pick a list to loop"),
        Field("itemKey", "Each Item As", Type::Text).defaultValue("item").placeholder("item"),
        Field("onError", "On Error", Type::Dropdown)
            .defaultValue("stop")
            .options({{"stop", "Stop on First Error"}, {"continue", "Continue All"}}),
    };
    type.outputVariables = {
        catalogVariable("item", "Current array item"),
        catalogVariable("_forEach_index", "Current iteration index (0-based)"),
        catalogVariable("_forEach_count", "Total number of items"),
    };
    return type;
}

NodeTypeDefinition whileLoop()
{
    // The id says "control." but the palette files it with the transformers,
    // beside the for-each loop.
    NodeTypeDefinition type = loopType(NodeTypeID::controlWhile, "While", "arrow.trianglehead.counterclockwise",
                                       "Repeat the loop body until a payload condition is met; value supports "
                                       "{{variable}} templates re-evaluated each iteration");
    type.configSchema = {
        Field("conditionField", "Condition Field", Type::Text).defaultValue("done").placeholder("done"),
        // The text "true", not a boolean.
        Field("conditionValue", "Condition Value", Type::Text).defaultValue("true").placeholder("true or {{variable}}"),
        Field("conditionMode", "Mode", Type::Dropdown)
            .defaultValue("until")
            .options({{"until", "Loop until field equals value"}, {"while", "Loop while field equals value"}}),
        Field("maxIterations", "Max Iterations", Type::Number).defaultValue(20.0),
    };
    type.outputVariables = {
        catalogVariable("_while_exceeded", "true if max iterations was reached before condition was met"),
    };
    return type;
}

NodeTypeDefinition textTemplate()
{
    NodeTypeDefinition type =
        transformerType(NodeTypeID::transformerTemplate, "Template", "text.badge.plus",
                        "Interpolate payload values into a text template using {{key}} syntax", PortDataType::String);
    type.configSchema = {
        Field("template", "Template", Type::TextArea)
            .placeholder("Hello {{name}}, your order #{{orderId}} is {{status}}."),
        Field("outputKey", "Output Key", Type::Text).defaultValue("text").placeholder("text"),
    };
    type.outputVariables = {
        catalogVariable("text", "Rendered template text (key configurable via Output Key)"),
    };
    return type;
}

NodeTypeDefinition math()
{
    NodeTypeDefinition type = transformerType(NodeTypeID::transformerMath, "Math", "function",
                                              "Perform arithmetic on payload values", PortDataType::Number);
    type.configSchema = {
        Field("expression", "Expression", Type::Text).placeholder("{{price}} * {{quantity}} + {{tax}}"),
        Field("outputKey", "Output Key", Type::Text).defaultValue("result").placeholder("result"),
        Field("precision", "Decimal Places", Type::Number).defaultValue(-1.0),
    };
    type.outputVariables = {
        catalogVariable("result", "Calculation result (key configurable via Output Key)"),
    };
    return type;
}

NodeTypeDefinition mapKeys()
{
    NodeTypeDefinition type = transformerType(NodeTypeID::transformerMapKeys, "Map Keys", "arrow.left.arrow.right",
                                              "Rename, extract, or reshape payload keys", PortDataType::Any);
    type.configSchema = {
        Field("mappings", "Key Mappings", Type::KeyValue),
        Field("passthrough", "Include Unmapped Keys", Type::Boolean).defaultValue(true),
    };
    return type;
}

} // namespace

QList<NodeTypeDefinition> builtInLoopTransformerTypes()
{
    return {forEach(), whileLoop(), textTemplate(), math(), mapKeys()};
}
