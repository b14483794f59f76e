// Action node types that reach outside the flow: a shell script, a desktop
// notification, an HTTP request, holding off sleep and releasing it, the
// clipboard, a question to the user, and opening a web address.

#include "catalog/builtin/builtingroups.h"
#include "catalog/builtin/definitionhelpers.h"
#include "catalog/destructivehints.h"
#include "catalog/nodetypeids.h"

namespace {

using Field = CatalogField;
using Type = ConfigFieldType;

NodeTypeDefinition script()
{
    NodeTypeDefinition type = catalogActionType(
        NodeTypeID::actionScript, "Run Script", "terminal",
        "Execute a shell script. Payload values are exposed as $PAYLOAD_<key> env vars; {{...}} templates are "
        "intentionally NOT expanded in the script body to prevent command injection from upstream nodes.");
    type.ports = {
        catalogInputInlet(),
        catalogOutlet("outlet_output", "Output", PortDataType::String),
        catalogOutlet("outlet_exit_code", "Exit Code", PortDataType::Number),
    };
    type.configSchema = {
        Field("shell", "Shell", Type::Dropdown)
            .defaultValue("/bin/bash")
            .options({{"/bin/bash", "Bash"}, {"/bin/zsh", "Zsh"}, {"/usr/bin/python3", "Python 3"}}),
        Field("script", "Script", Type::CodeEditor).placeholder("echo \"Hello $PAYLOAD_value\""),
    };
    type.outputVariables = {
        catalogVariable("output", "Script stdout output"),
        catalogVariable("exitCode", "Process exit code"),
    };
    type.destructiveHint = scriptDestructiveHint;
    return type;
}

NodeTypeDefinition notification()
{
    NodeTypeDefinition type = catalogActionType(NodeTypeID::actionNotification, "Notification", "bell",
                                         "Show a desktop notification with optional click action");
    type.configSchema = {
        Field("title", "Title", Type::Text).placeholder("Notification title"),
        Field("body", "Body", Type::TextArea).placeholder("Notification body"),
        Field("actionURL", "Action URL", Type::Text).placeholder("{{filePath}} or https://..."),
        Field("forceDisplay", "Always Display", Type::Boolean).defaultValue(true),
    };
    type.outputVariables = {
        catalogVariable("notified", "Whether notification was sent"),
        catalogVariable("title", "Resolved notification title"),
        catalogVariable("body", "Resolved notification body"),
    };
    return type;
}

NodeTypeDefinition apiRequest()
{
    NodeTypeDefinition type =
        catalogActionType(NodeTypeID::actionApiRequest, "API Request", "network", "Make an HTTP API request");
    type.ports = {
        catalogInputInlet(),
        catalogOutlet("outlet_response", "Response", PortDataType::Json),
        catalogOutlet("outlet_status", "Status", PortDataType::Number),
    };
    const QString auth = QStringLiteral("Authorization");
    type.configSchema = {
        Field("method", "Method", Type::Dropdown)
            .defaultValue("GET")
            .options({{"GET", "GET"}, {"POST", "POST"}, {"PUT", "PUT"}, {"PATCH", "PATCH"}, {"DELETE", "DELETE"}}),
        Field("url", "URL", Type::Text).placeholder("https://api.example.com/endpoint"),
        Field("body", "Request Body", Type::JsonEditor)
            .placeholder("{\"key\": \"value\"}")
            .shownUnless("method", "GET"),
        Field("headers", "Headers", Type::KeyValue).group("Headers"),
        Field("authType", "Auth Type", Type::Dropdown)
            .defaultValue("none")
            .options({{"none", "None"}, {"basic", "Basic Auth"}, {"bearer", "Bearer Token"}, {"api_key", "API Key"}})
            .group(auth),
        Field("authUsername", "Username", Type::Text)
            .placeholder("{{username}}")
            .shownWhen("authType", "basic")
            .group(auth),
        Field("authPassword", "Password", Type::Text)
            .placeholder("{{password}}")
            .shownWhen("authType", "basic")
            .group(auth)
            .secret(),
        Field("authBearerToken", "Token", Type::Text)
            .placeholder("{{token}}")
            .shownWhen("authType", "bearer")
            .group(auth)
            .secret(),
        Field("authApiKeyName", "Key Name", Type::Text)
            .placeholder("X-API-Key")
            .shownWhen("authType", "api_key")
            .group(auth),
        Field("authApiKeyValue", "Key Value", Type::Text)
            .placeholder("{{api_key}}")
            .shownWhen("authType", "api_key")
            .group(auth)
            .secret(),
        Field("authApiKeyIn", "Add to", Type::Dropdown)
            .options({{"header", "Header"}, {"query", "Query Param"}})
            .shownWhen("authType", "api_key")
            .group(auth),
    };
    type.outputVariables = {
        catalogVariable("responseBody", "Response body content"),
        catalogVariable("statusCode", "HTTP response status code"),
        catalogVariable("responseHeaders", "Response headers"),
    };
    type.destructiveHint = apiRequestDestructiveHint;
    return type;
}

NodeTypeDefinition keepAwake()
{
    NodeTypeDefinition type =
        catalogActionType(NodeTypeID::actionKeepAwake, "Keep Computer Awake", "cup.and.saucer.fill",
                   "Prevent your computer from sleeping until released (or an optional timeout).");
    type.configSchema = {
        Field("scope", "Scope", Type::Dropdown)
            .defaultValue("screenOn")
            .options({{"screenOn", "Keep screen on"}, {"systemOnly", "System awake, let display sleep"}}),
        Field("timeoutMinutes", "Timeout (minutes, 0 = indefinite)", Type::Number).defaultValue(0.0),
    };
    type.outputVariables = {
        catalogVariable("awake", "Whether a sleep-prevention hold is active"),
        catalogVariable("scope", "The hold's scope (screenOn or systemOnly)"),
        catalogVariable("timeoutMinutes", "Minutes until the hold auto-releases (0 = indefinite)"),
    };
    return type;
}

NodeTypeDefinition allowSleep()
{
    NodeTypeDefinition type =
        catalogActionType(NodeTypeID::actionAllowSleep, "Allow Sleep", "moon.zzz.fill",
                   "Release any active Keep Computer Awake holds and let the computer sleep normally.");
    type.outputVariables = {
        catalogVariable("awake", "Always false — holds have been released"),
        catalogVariable("released", "How many active holds were released"),
    };
    return type;
}

NodeTypeDefinition copyToClipboard()
{
    NodeTypeDefinition type = catalogActionType(NodeTypeID::actionCopyToClipboard, "Copy to Clipboard",
                                                "doc.on.clipboard", "Copy text or a file to the clipboard");
    type.configSchema = {
        Field("mode", "Copy Mode", Type::Dropdown)
            .defaultValue("auto")
            .options({{"auto", "Auto-detect"}, {"text", "Text"}, {"file", "File"}}),
        Field("text", "Text", Type::TextArea).placeholder("{{fileName}} or any text...").shownWhen("mode", "text"),
        Field("filePath", "File Path", Type::Text).placeholder("{{filePath}}").shownWhen("mode", "file"),
    };
    type.outputVariables = {
        catalogVariable("copied", "Whether content was copied"),
        catalogVariable("contentType", "What was copied: image, file, or text"),
    };
    return type;
}

NodeTypeDefinition userInput()
{
    NodeTypeDefinition type = catalogActionType(NodeTypeID::actionUserInput, "User Input", "person.bubble",
                                         "Show a popup dialog to ask the user for input");
    type.configSchema = {
        Field("title", "Title", Type::Text).placeholder("Workflow Input"),
        Field("message", "Message", Type::Text).placeholder("Please provide input:"),
        Field("inputType", "Input Type", Type::Dropdown)
            .defaultValue("text")
            .options({{"text", "Text Field"}, {"directory", "Directory Picker"}, {"file", "File Picker"},
                      {"choice", "Choice Buttons"}}),
        Field("defaultValue", "Default Value", Type::Text)
            .placeholder("Pre-filled value")
            .shownWhen("inputType", "text"),
        Field("choices", "Choices", Type::TextArea)
            .placeholder("Option A\nOption B\nOption C")
            .shownWhen("inputType", "choice"),
        Field("cacheMode", "Cache", Type::Dropdown)
            .defaultValue("session")
            .options({{"session", "Remember for Session"}, {"always_ask", "Always Ask"},
                      {"forever", "Remember Forever"}}),
    };
    type.outputVariables = {
        catalogVariable("userInput", "The value entered or selected by the user"),
    };
    return type;
}

NodeTypeDefinition openURL()
{
    NodeTypeDefinition type =
        catalogActionType(NodeTypeID::actionOpenUrl, "Open URL", "safari", "Open a URL in the default browser");
    type.configSchema = {
        Field("url", "URL", Type::Text).placeholder("https://example.com or {{url}}"),
        // Off by default: a URL built from upstream data must not reach
        // file:// or custom app schemes unless the user asks for it.
        Field("allow_non_http_schemes", "Allow non-HTTP schemes", Type::Boolean).defaultValue(false),
    };
    type.outputVariables = {
        catalogVariable("opened", "Whether the URL was opened"),
        catalogVariable("url", "The resolved URL"),
    };
    return type;
}

} // namespace

// Listed in the order these types take in the catalogue.
QList<NodeTypeDefinition> builtInScriptWebSystemTypes()
{
    return {script(),          notification(), apiRequest(), keepAwake(), allowSleep(),
            copyToClipboard(), userInput(),    openURL()};
}
