// An independent transcription of the trigger, emitter, condition, script/web/system
// and timing/value/file action types, compared field by field against the registry
// that registerBuiltInNodeTypes fills. It was written from the type descriptions,
// never from the catalogue code, so a typo on either side shows up here.
// The notation of the rows is explained in support/transcribedcatalog.h.

#include "support/transcribedcatalog.h"

#include <gtest/gtest.h>

namespace {

using FieldRow = TranscribedField;
using PortRow = TranscribedPort;
using TypeRow = TranscribedType;

const PortRow inInput{"inlet_input", "Input", "inlet", "any"};
const PortRow outOutput{"outlet_output", "Output", "outlet", "any"};
const FieldRow customArgs{.key = "customArgs", .label = "Custom Arguments", .type = "keyValue"};
const char* const pollIntervals = "1s: 1 second; 2s: 2 seconds; 5s: 5 seconds; 10s: 10 seconds; "
                                  "30s: 30 seconds; 1m: 1 minute; 5m: 5 minutes";
const char* const filterPlaceholder = "Optional — filter by name substring";

const std::vector<TypeRow>& firstHalf()
{
    static const std::vector<TypeRow> rows = {
        {1, "trigger.file_changed", "trigger", "File Changed", "doc", {outOutput}, nullptr,
         {{.key = "watchPath", .label = "File", .type = "filePath", .placeholder = "/path/to/file"},
          customArgs},
         "filePath fileName fileExtension fileType changeType timestamp"},

        {2, "trigger.directory_changed", "trigger", "Directory Changed", "folder", {outOutput}, nullptr,
         {{.key = "watchPath", .label = "Directory", .type = "directoryPath", .placeholder = "/path/to/folder"},
          {.key = "recursive", .label = "Watch Subdirectories", .type = "boolean", .def = "b:true"},
          {.key = "eventTypes", .label = "Event Types", .type = "dropdown", .def = "s:created",
           .options = "created: Created; modified: Modified; deleted: Deleted; all: All Events"},
          customArgs},
         "filePath fileName directory fileExtension fileType changeType timestamp"},

        {3, "trigger.schedule", "trigger", "Schedule", "clock", {outOutput}, nullptr,
         {{.key = "interval", .label = "Interval", .type = "dropdown", .def = "s:5m",
           .options = "5s: Every 5 seconds; 30s: Every 30 seconds; 1m: Every minute; 5m: Every 5 minutes; "
                      "15m: Every 15 minutes; 1h: Every hour; custom: Custom (seconds)"},
          {.key = "customSeconds", .label = "Custom Interval (seconds)", .type = "number", .def = "d:60",
           .shownWhen = "interval=custom"},
          customArgs},
         "timestamp interval"},

        {4, "trigger.app_event", "trigger", "App Event", "app.badge", {outOutput}, nullptr,
         {{.key = "appName", .label = "Application", .type = "appPicker", .placeholder = "Choose an app"},
          {.key = "event", .label = "Event", .type = "dropdown", .def = "s:launch",
           .options = "launch: App Launched; quit: App Quit; activate: App Activated"},
          customArgs},
         "appName event bundleID timestamp"},

        {5, "trigger.webhook", "trigger", "Webhook", "antenna.radiowaves.left.and.right", {outOutput}, nullptr,
         {{.key = "path", .label = "Path", .type = "text", .def = "s:/webhook", .placeholder = "/my-webhook"},
          {.key = "requireAuth", .label = "Require Auth Token", .type = "boolean", .def = "b:true"},
          {.key = "secret", .label = "Secret", .type = "text",
           .placeholder = "Required for LAN binding (≥16 chars)", .secret = true},
          {.key = "method", .label = "Method", .type = "dropdown", .def = "s:POST",
           .options = "POST: POST; GET: GET; PUT: PUT; DELETE: DELETE"},
          customArgs},
         "body headers method path timestamp"},

        {6, "trigger.clipboard", "trigger", "Clipboard Changed", "doc.on.clipboard", {outOutput}, nullptr,
         {customArgs},
         "text contentType types timestamp"},

        {7, "trigger.input", "trigger", "Input", "arrow.right.circle", {outOutput}, nullptr,
         {{.key = "inputType", .label = "Input Type", .type = "dropdown", .def = "s:text",
           .options = "text: Text; json: JSON; file: File"},
          {.key = "textInput", .label = "Text", .type = "textArea", .placeholder = "Enter text input...",
           .shownWhen = "inputType=text"},
          {.key = "jsonInput", .label = "JSON", .type = "jsonEditor", .placeholder = "{\"key\": \"value\"}",
           .shownWhen = "inputType=json"},
          {.key = "fileInput", .label = "File", .type = "filePath", .placeholder = "/path/to/file",
           .shownWhen = "inputType=file"},
          customArgs},
         "text contentType data filePath timestamp"},

        {8, "trigger.system_event", "trigger", "System Event", "desktopcomputer", {outOutput}, nullptr,
         {{.key = "event", .label = "Event", .type = "dropdown", .def = "s:wake",
           .options = "sleep: Sleep; wake: Wake; screen_lock: Screen Lock; screen_unlock: Screen Unlock; "
                      "dark_mode: Dark Mode Changed; network_changed: Network Changed; "
                      "volume_mount: Volume Mount; volume_unmount: Volume Unmount; "
                      "bluetooth_connected: Bluetooth Device Connected; "
                      "bluetooth_disconnected: Bluetooth Device Disconnected"},
          {.key = "bluetoothDeviceFilter", .label = "Device Name Filter", .type = "text",
           .placeholder = filterPlaceholder, .shownWhen = "event=bluetooth_connected"},
          {.key = "bluetoothDeviceFilterDisconnect", .label = "Device Name Filter", .type = "text",
           .placeholder = filterPlaceholder, .shownWhen = "event=bluetooth_disconnected"},
          {.key = "bluetoothPairedOnly", .label = "Paired Devices Only", .type = "boolean", .def = "b:true",
           .shownWhen = "event=bluetooth_connected"},
          {.key = "bluetoothPairedOnlyDisconnect", .label = "Paired Devices Only", .type = "boolean",
           .def = "b:true", .shownWhen = "event=bluetooth_disconnected"},
          customArgs},
         "event timestamp isDarkMode networkType isConnected isExpensive volumeName volumePath deviceName "
         "deviceAddress deviceKind transport isPaired deviceClass vendorID productID"},

        {9, "trigger.device_event", "trigger", "Device Event", "cable.connector", {outOutput}, nullptr,
         {{.key = "event", .label = "Event", .type = "dropdown", .def = "s:usb_connected",
           .options = "usb_connected: USB Connected; usb_disconnected: USB Disconnected; "
                      "display_connected: Display Connected; display_disconnected: Display Disconnected"},
          {.key = "deviceFilter", .label = "Device Name Filter", .type = "text", .placeholder = filterPlaceholder,
           .shownWhen = "event=usb_connected"},
          {.key = "deviceFilterDisconnect", .label = "Device Name Filter", .type = "text",
           .placeholder = filterPlaceholder, .shownWhen = "event=usb_disconnected"},
          customArgs},
         "event deviceName vendorID productID displayCount timestamp"},

        {10, "trigger.keyboard_shortcut", "trigger", "Keyboard Shortcut", "keyboard", {outOutput}, nullptr,
         {{.key = "shortcut", .label = "Shortcut", .type = "hotkeyRecorder", .placeholder = "Click to record"},
          {.key = "consumeKey", .label = "Consume Key", .type = "boolean", .def = "b:true"},
          customArgs},
         "shortcut shortcutDisplay keyCode timestamp"},

        {11, "trigger.photo_added", "trigger", "Photo Added", "photo.badge.plus",
         {{"outlet_output", "Output", "outlet", "image"}}, nullptr,
         {{.key = "screenshotsOnly", .label = "Screenshots Only", .type = "boolean", .def = "b:false"},
          {.key = "albumName", .label = "Album", .type = "text", .placeholder = "Optional — limit to a named album"},
          {.key = "downloadICloudOriginals", .label = "Download cloud originals", .type = "boolean",
           .def = "b:true"},
          customArgs},
         "filePath fileName assetIdentifier isScreenshot localImageAvailable creationDate timestamp"},

        {12, "emitter.resource_monitor", "emitter", "Resource Monitor", "gauge.with.dots.needle.33percent",
         {outOutput}, nullptr,
         {{.key = "metric", .label = "Metric", .type = "dropdown", .def = "s:cpu_usage",
           .options = "cpu_usage: CPU Usage; memory_usage: Memory Usage; disk_space: Disk Space; "
                      "battery_level: Battery Level"},
          {.key = "pollInterval", .label = "Interval", .type = "dropdown", .def = "s:5s", .options = pollIntervals},
          {.key = "diskPath", .label = "Disk Path", .type = "text", .def = "s:/", .placeholder = "/",
           .shownWhen = "metric=disk_space"}},
         "metric cpuUsage memoryUsage usedGB totalGB usedPercent freeGB batteryLevel isCharging timestamp"},

        {13, "emitter.process", "emitter", "Process Monitor", "gearshape.2", {outOutput}, nullptr,
         {{.key = "appName", .label = "Application", .type = "appPicker", .placeholder = "Choose an app"},
          {.key = "pollInterval", .label = "Interval", .type = "dropdown", .def = "s:5s", .options = pollIntervals}},
         "processName pid cpuUsage memoryMB isRunning timestamp"},

        {14, "condition.compare", "condition", "Condition", "arrow.triangle.branch",
         {inInput,
          {"outlet_yes", "Yes", "outlet", "any", "0.3,0.85,0.4,1"},
          {"outlet_no", "No", "outlet", "any", "0.95,0.3,0.3,1"}},
         "outlet_yes",
         {{.key = "field", .label = "Field", .type = "text", .placeholder = "upstream variable key"},
          {.key = "operator", .label = "Operator", .type = "dropdown", .def = "s:equals",
           .options = "equals: Equals; not_equals: Not Equals; contains: Contains; starts_with: Starts With; "
                      "ends_with: Ends With; greater_than: Greater Than; less_than: Less Than; "
                      "matches_regex: Matches Regex; is_empty: Is Empty; is_not_empty: Is Not Empty"},
          {.key = "value", .label = "Value", .type = "text", .placeholder = "comparison value or {{variable}}"}},
         ""},

        {15, "action.script", "action", "Run Script", "terminal",
         {inInput,
          {"outlet_output", "Output", "outlet", "string"},
          {"outlet_exit_code", "Exit Code", "outlet", "number"}},
         nullptr,
         {{.key = "shell", .label = "Shell", .type = "dropdown", .def = "s:/bin/bash",
           .options = "/bin/bash: Bash; /bin/zsh: Zsh; /usr/bin/python3: Python 3"},
          {.key = "script", .label = "Script", .type = "codeEditor", .placeholder = "echo \"Hello $PAYLOAD_value\""}},
         "output exitCode", false, {"script", "s:rm -rf /tmp/x", "script"}},

        {16, "action.notification", "action", "Notification", "bell", {inInput, outOutput}, nullptr,
         {{.key = "title", .label = "Title", .type = "text", .placeholder = "Notification title"},
          {.key = "body", .label = "Body", .type = "textArea", .placeholder = "Notification body"},
          {.key = "actionURL", .label = "Action URL", .type = "text", .placeholder = "{{filePath}} or https://..."},
          {.key = "forceDisplay", .label = "Always Display", .type = "boolean", .def = "b:true"}},
         "notified title body"},

        {17, "action.api_request", "action", "API Request", "network",
         {inInput,
          {"outlet_response", "Response", "outlet", "json"},
          {"outlet_status", "Status", "outlet", "number"}},
         nullptr,
         {{.key = "method", .label = "Method", .type = "dropdown", .def = "s:GET",
           .options = "GET: GET; POST: POST; PUT: PUT; PATCH: PATCH; DELETE: DELETE"},
          {.key = "url", .label = "URL", .type = "text", .placeholder = "https://*/endpoint"},
          {.key = "body", .label = "Request Body", .type = "jsonEditor", .placeholder = "{\"key\": \"value\"}",
           .shownWhen = "method!=GET"},
          {.key = "headers", .label = "Headers", .type = "keyValue", .group = "Headers"},
          {.key = "authType", .label = "Auth Type", .type = "dropdown", .def = "s:none",
           .options = "none: None; basic: Basic Auth; bearer: Bearer Token; api_key: API Key",
           .group = "Authorization"},
          {.key = "authUsername", .label = "Username", .type = "text", .placeholder = "{{username}}",
           .shownWhen = "authType=basic", .group = "Authorization"},
          {.key = "authPassword", .label = "Password", .type = "text", .placeholder = "{{password}}",
           .shownWhen = "authType=basic", .group = "Authorization", .secret = true},
          {.key = "authBearerToken", .label = "Token", .type = "text", .placeholder = "{{token}}",
           .shownWhen = "authType=bearer", .group = "Authorization", .secret = true},
          {.key = "authApiKeyName", .label = "Key Name", .type = "text", .placeholder = "X-API-Key",
           .shownWhen = "authType=api_key", .group = "Authorization"},
          {.key = "authApiKeyValue", .label = "Key Value", .type = "text", .placeholder = "{{api_key}}",
           .shownWhen = "authType=api_key", .group = "Authorization", .secret = true},
          {.key = "authApiKeyIn", .label = "Add to", .type = "dropdown", .options = "header: Header; query: Query Param",
           .shownWhen = "authType=api_key", .group = "Authorization"}},
         "responseBody statusCode responseHeaders", false, {"method", "s:DELETE", "method"}},

        {18, "action.delay", "action", "Delay", "hourglass", {inInput, outOutput}, nullptr,
         {{.key = "seconds", .label = "Delay (seconds)", .type = "number", .def = "d:1"}},
         ""},

        {19, "action.keep_awake", "action", "Keep Computer Awake", "cup.and.saucer.fill", {inInput, outOutput}, nullptr,
         {{.key = "scope", .label = "Scope", .type = "dropdown", .def = "s:screenOn",
           .options = "screenOn: Keep screen on; systemOnly: System awake, let display sleep"},
          {.key = "timeoutMinutes", .label = "Timeout (minutes, 0 = indefinite)", .type = "number", .def = "d:0"}},
         "awake scope timeoutMinutes"},

        {20, "action.allow_sleep", "action", "Allow Sleep", "moon.zzz.fill", {inInput, outOutput}, nullptr,
         {},
         "awake released"},

        {21, "action.copy_to_clipboard", "action", "Copy to Clipboard", "doc.on.clipboard", {inInput, outOutput},
         nullptr,
         {{.key = "mode", .label = "Copy Mode", .type = "dropdown", .def = "s:auto",
           .options = "auto: Auto-detect; text: Text; file: File"},
          {.key = "text", .label = "Text", .type = "textArea", .placeholder = "{{fileName}} or any text...",
           .shownWhen = "mode=text"},
          {.key = "filePath", .label = "File Path", .type = "text", .placeholder = "{{filePath}}",
           .shownWhen = "mode=file"}},
         "copied contentType"},

        {22, "action.log_to_file", "action", "Log to File", "doc.text", {inInput, outOutput}, nullptr,
         {{.key = "filePath", .label = "File Path", .type = "text", .placeholder = "~/logs/events.jsonl"},
          {.key = "format", .label = "Format", .type = "dropdown", .def = "s:jsonl",
           .options = "jsonl: JSON Lines; text: Plain Text; csv: CSV"},
          {.key = "lineTemplate", .label = "Line Template", .type = "textArea",
           .placeholder = "{{timestamp}} [{{event}}] {{deviceName}}", .shownWhen = "format=text"},
          {.key = "includeTimestamp", .label = "Include Timestamp", .type = "boolean", .def = "b:true",
           .shownWhen = "format=jsonl"}},
         "logFile linesWritten written"},

        {23, "action.user_input", "action", "User Input", "person.bubble", {inInput, outOutput}, nullptr,
         {{.key = "title", .label = "Title", .type = "text", .placeholder = "Workflow Input"},
          {.key = "message", .label = "Message", .type = "text", .placeholder = "Please provide input:"},
          {.key = "inputType", .label = "Input Type", .type = "dropdown", .def = "s:text",
           .options = "text: Text Field; directory: Directory Picker; file: File Picker; choice: Choice Buttons"},
          {.key = "defaultValue", .label = "Default Value", .type = "text", .placeholder = "Pre-filled value",
           .shownWhen = "inputType=text"},
          {.key = "choices", .label = "Choices", .type = "textArea", .placeholder = "Option A\nOption B\nOption C",
           .shownWhen = "inputType=choice"},
          {.key = "cacheMode", .label = "Cache", .type = "dropdown", .def = "s:session",
           .options = "session: Remember for Session; always_ask: Always Ask; forever: Remember Forever"}},
         "userInput"},

        {24, "action.set_value", "action", "Set Value", "text.badge.plus", {inInput, outOutput}, nullptr,
         {{.key = "key", .label = "Variable Name", .type = "text", .placeholder = "searchQuery"},
          {.key = "type", .label = "Type", .type = "dropdown", .def = "s:string",
           .options = "string: String; number: Number; boolean: Boolean; json: JSON"},
          {.key = "value", .label = "Value", .type = "textArea", .placeholder = "lose yourself",
           .shownWhen = "type!=boolean"},
          {.key = "boolValue", .label = "Value", .type = "boolean", .def = "b:false", .shownWhen = "type=boolean"}},
         ""},

        {25, "action.open_url", "action", "Open URL", "safari", {inInput, outOutput}, nullptr,
         {{.key = "url", .label = "URL", .type = "text", .placeholder = "https://* or {{url}}"},
          {.key = "allow_non_http_schemes", .label = "Allow non-HTTP schemes", .type = "boolean", .def = "b:false"}},
         "opened url"},

        {26, "action.open_file", "action", "Open File", "doc.viewfinder", {inInput, outOutput}, nullptr,
         {{.key = "filePath", .label = "File", .type = "filePath", .placeholder = "{{filePath}} or /path/to/file.pdf"}},
         "opened filePath"},

        {27, "action.move_file", "action", "Move File", "arrow.right.doc.on.clipboard", {inInput, outOutput}, nullptr,
         {{.key = "destination", .label = "Destination", .type = "text", .placeholder = "{{userInput}}/{{fileName}}"},
          {.key = "mode", .label = "Mode", .type = "dropdown", .def = "s:move", .options = "move: Move; copy: Copy"},
          {.key = "overwrite", .label = "Overwrite Existing", .type = "boolean", .def = "b:true"},
          {.key = "createDirectories", .label = "Create Directories", .type = "boolean", .def = "b:true"}},
         "sourcePath destPath fileName fileSize", false, {nullptr, nullptr, "overwrite"}},

        {28, "action.rename_file", "action", "Rename File", "pencil", {inInput, outOutput}, nullptr,
         {{.key = "newName", .label = "Base Name (template)", .type = "text", .placeholder = "{{date}}-{{fileName}}"},
          {.key = "operations", .label = "Rename Operations", .type = "renameOperations", .consumes = "newName"},
          {.key = "overwrite", .label = "Overwrite Existing", .type = "boolean", .def = "b:false"}},
         "sourcePath destPath fileName fileSize", false, {"overwrite", "b:true", "overwrite"}},
    };
    return rows;
}

class FirstHalfTranscription : public ::testing::TestWithParam<TypeRow> {};

TEST_P(FirstHalfTranscription, RegisteredDefinitionMatches)
{
    expectMatchesTranscription(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Catalogue, FirstHalfTranscription, ::testing::ValuesIn(firstHalf()),
                         [](const auto& info) { return transcribedTestName(info.param); });

TEST(FirstHalfTranscriptionOrder, RegistrationPlacesMatch)
{
    expectTranscribedPlaces(firstHalf());
}

}  // namespace
