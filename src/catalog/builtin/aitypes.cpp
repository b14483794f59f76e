// The two node types of the AI category: one prompt to a model (optionally
// with an image and an output schema) and a tool-using agent.

#include "catalog/builtin/builtingroups.h"
#include "catalog/builtin/definitionhelpers.h"
#include "catalog/destructivehints.h"
#include "catalog/nodetypeids.h"

namespace {

using Field = CatalogField;
using Type = ConfigFieldType;

NodeTypeDefinition aiType(const QString& id, const QString& name, const QString& icon, const QString& description,
                          PortDataType resultType)
{
    return catalogType(id, NodeCategory::Ai, name, icon, description, {catalogInputInlet(), catalogOutlet("outlet_result", "Result", resultType)});
}

// The model picker's placeholder is not shown: it names the configuration key
// of the provider whose models the picker lists.
ConfigFieldSchema providerField()
{
    return Field("provider", "Provider", Type::ProviderPicker);
}

ConfigFieldSchema modelField()
{
    return Field("model", "Model", Type::ModelPicker).placeholder("provider");
}

NodeTypeDefinition prompt()
{
    NodeTypeDefinition type = aiType(
        NodeTypeID::aiPrompt, "AI", "brain",
        "Send a prompt to an AI model and get a response. Optionally attach an image (pick a variable in the Image "
        "field) to use a vision-capable model — local models keep the image on-device, cloud providers send it to "
        "the provider.",
        PortDataType::String);
    type.configSchema = {
        Field("prompt", "Prompt", Type::TextArea)
            .placeholder("Describe what you want the AI to do with the input...\n\n"
                         "Use {{variableName}} to reference upstream data."),
        Field("systemPrompt", "System Prompt", Type::TextArea)
            .placeholder("Optional instructions that set the AI's role and behavior."),
        // An empty text default, so a new node holds the key without an image.
        Field("imagePath", "Image", Type::VariablePicker)
            .defaultValue("")
            .placeholder("None — pick a variable to send an image to a vision model"),
        providerField(),
        modelField(),
        Field("temperature", "Temperature", Type::Number).defaultValue(0.7),
        Field("maxTokens", "Max Tokens", Type::Number).defaultValue(0.0),
        Field("outputSchema", "Output Schema (JSON Schema)", Type::TextArea)
            .placeholder("Optional. Validates the response as JSON and retries on failure.\n"
                         R"(Example: {"required":["summary"],"properties":{"summary":{"type":"string"}}})"),
    };
    type.outputVariables = {
        catalogVariable("result", "AI response text"),
        catalogVariable("model", "Model used for generation"),
        catalogVariable("tokens", "Total tokens used"),
        catalogVariable("provider", "Provider name used"),
        catalogVariable("imageProvided", "True when an image was sent to the model"),
    };
    return type;
}

NodeTypeDefinition agent()
{
    NodeTypeDefinition type =
        aiType(NodeTypeID::aiAgent, "Agent", "brain.head.profile",
               "An autonomous agent that uses tools to accomplish a goal. Give it a task and it will reason, use "
               "tools, and iterate until done.",
               PortDataType::Any);
    type.configSchema = {
        Field("goal", "Goal", Type::TextArea)
            .placeholder("Describe what the agent should accomplish...\n\n"
                         "Use {{variableName}} to reference upstream data."),
        Field("systemPrompt", "System Prompt", Type::TextArea)
            .placeholder("Optional persona and constraints for the agent."),
        providerField(),
        modelField(),
        Field("temperature", "Temperature", Type::Number).defaultValue(0.7),
        Field("maxIterations", "Max Iterations", Type::Number).defaultValue(10.0),
        Field("tokenBudget", "Token Budget", Type::Number).defaultValue(0.0),
        Field("verify", "Verify Before Finishing", Type::Boolean).defaultValue(true),
        Field("verificationPrompt", "Verification Prompt", Type::TextArea)
            .placeholder("Leave blank to use the default. When set, this replaces the built-in verification message "
                         "sent to the model before it finishes."),
    };
    type.outputVariables = {
        catalogVariable("result", "Agent's final response"),
        catalogVariable("steps", "Number of tool-use iterations"),
        catalogVariable("tokens_used", "Total tokens across all turns"),
        catalogVariable("tools_called", "Array of tool names invoked"),
        catalogVariable("trace", "Step-by-step execution trace"),
    };
    // The tool switches ("tool_" + name) are configuration keys the schema
    // does not declare; the hint reads them directly.
    type.destructiveHint = agentDestructiveHint;
    return type;
}

} // namespace

QList<NodeTypeDefinition> builtInAITypes()
{
    return {prompt(), agent()};
}
