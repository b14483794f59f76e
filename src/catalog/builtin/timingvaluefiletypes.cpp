// Action node types that wait, set a payload value, or work on one file:
// delay, log to file, set value, open file, move or copy, rename in place.

#include "catalog/builtin/builtingroups.h"
#include "catalog/builtin/definitionhelpers.h"
#include "catalog/destructivehints.h"
#include "catalog/nodetypeids.h"

namespace {

using Field = CatalogField;
using Type = ConfigFieldType;

NodeTypeDefinition delay()
{
    NodeTypeDefinition type =
        catalogActionType(NodeTypeID::actionDelay, "Delay", "hourglass", "Pause execution for a duration");
    type.configSchema = {
        Field("seconds", "Delay (seconds)", Type::Number).defaultValue(1.0),
    };
    return type;
}

NodeTypeDefinition logToFile()
{
    NodeTypeDefinition type = catalogActionType(NodeTypeID::actionLogToFile, "Log to File", "doc.text",
                                                "Append a line to a log file on disk");
    type.configSchema = {
        Field("filePath", "File Path", Type::Text).placeholder("~/logs/events.jsonl"),
        Field("format", "Format", Type::Dropdown)
            .defaultValue("jsonl")
            .options({{"jsonl", "JSON Lines"}, {"text", "Plain Text"}, {"csv", "CSV"}}),
        Field("lineTemplate", "Line Template", Type::TextArea)
            .placeholder("{{timestamp}} [{{event}}] {{deviceName}}")
            .shownWhen("format", "text"),
        Field("includeTimestamp", "Include Timestamp", Type::Boolean)
            .defaultValue(true)
            .shownWhen("format", "jsonl"),
    };
    type.outputVariables = {
        catalogVariable("logFile", "Absolute path to the log file"),
        catalogVariable("linesWritten", "Total number of lines in the file"),
        catalogVariable("written", "Whether the line was written successfully"),
    };
    return type;
}

NodeTypeDefinition setValue()
{
    NodeTypeDefinition type = catalogActionType(NodeTypeID::actionSetValue, "Set Value", "text.badge.plus",
                                                "Set a payload variable to a typed value");
    // A boolean gets a switch of its own; every other type is typed as text.
    type.configSchema = {
        Field("key", "Variable Name", Type::Text).placeholder("searchQuery"),
        Field("type", "Type", Type::Dropdown)
            .defaultValue("string")
            .options({{"string", "String"}, {"number", "Number"}, {"boolean", "Boolean"}, {"json", "JSON"}}),
        Field("value", "Value", Type::TextArea).placeholder("lose yourself").shownUnless("type", "boolean"),
        Field("boolValue", "Value", Type::Boolean).defaultValue(false).shownWhen("type", "boolean"),
    };
    return type;
}

NodeTypeDefinition openFile()
{
    NodeTypeDefinition type = catalogActionType(NodeTypeID::actionOpenFile, "Open File", "doc.viewfinder",
                                                "Open a file in its default application");
    type.configSchema = {
        Field("filePath", "File", Type::FilePath).placeholder("{{filePath}} or /path/to/file.pdf"),
    };
    type.outputVariables = {
        catalogVariable("opened", "Whether the file was opened"),
        catalogVariable("filePath", "The resolved file path"),
    };
    return type;
}

NodeTypeDefinition moveFile()
{
    NodeTypeDefinition type = catalogActionType(NodeTypeID::actionMoveFile, "Move File", "arrow.right.doc.on.clipboard",
                                         "Move or copy a file to a new location");
    type.configSchema = {
        Field("destination", "Destination", Type::Text).placeholder("{{userInput}}/{{fileName}}"),
        Field("mode", "Mode", Type::Dropdown).defaultValue("move").options({{"move", "Move"}, {"copy", "Copy"}}),
        Field("overwrite", "Overwrite Existing", Type::Boolean).defaultValue(true),
        Field("createDirectories", "Create Directories", Type::Boolean).defaultValue(true),
    };
    type.outputVariables = {
        catalogVariable("sourcePath", "Original file path"),
        catalogVariable("destPath", "New file path after move/copy"),
        catalogVariable("fileName", "Name of the file"),
        catalogVariable("fileSize", "File size in bytes"),
    };
    type.destructiveHint = moveFileDestructiveHint;
    return type;
}

NodeTypeDefinition renameFile()
{
    NodeTypeDefinition type = catalogActionType(NodeTypeID::actionRenameFile, "Rename File", "pencil",
                                         "Rename a file in place — change its name without moving it");
    type.configSchema = {
        Field("newName", "Base Name (template)", Type::Text).placeholder("{{date}}-{{fileName}}"),
        // The operations editor also edits the base name, so the inspector
        // shows no separate field for it.
        Field("operations", "Rename Operations", Type::RenameOperations).consumes({"newName"}),
        Field("overwrite", "Overwrite Existing", Type::Boolean).defaultValue(false),
    };
    type.outputVariables = {
        catalogVariable("sourcePath", "Original file path"),
        catalogVariable("destPath", "New file path after rename"),
        catalogVariable("fileName", "New name of the file"),
        catalogVariable("fileSize", "File size in bytes"),
    };
    type.destructiveHint = renameFileDestructiveHint;
    return type;
}

} // namespace

// Listed in the order these types take in the catalogue.
QList<NodeTypeDefinition> builtInTimingValueFileTypes()
{
    return {delay(), logToFile(), setValue(), openFile(), moveFile(), renameFile()};
}
