// Action node types that reach outside the flow: a Bluetooth scan, the
// sub-flow node that runs other saved flows inline, a simulated key press, and
// the notes, music and reminders nodes.

#include "catalog/builtin/builtingroups.h"
#include "catalog/builtin/definitionhelpers.h"
#include "catalog/destructivehints.h"
#include "catalog/nodetypeids.h"

namespace {

using Field = CatalogField;
using Type = ConfigFieldType;

NodeTypeDefinition bluetoothScan()
{
    NodeTypeDefinition type = catalogActionType(
        NodeTypeID::actionBluetoothScan, "Bluetooth Scan", "dot.radiowaves.left.and.right",
        "Read what Bluetooth devices your computer is connected to (and, optionally, paired but offline). Pick a target "
        "device to get a plain true/false you can wire straight into a Condition. Done outlet emits the rollup once; "
        "Each Device fans downstream out once per device.");
    type.ports = {
        catalogInputInlet(),
        catalogOutlet("outlet_done", "Done", PortDataType::Any),
        catalogOutlet("outlet_device", "Each Device", PortDataType::Any, catalogPerItemOutletColor),
    };
    type.passthroughOutletID = QStringLiteral("outlet_done");
    type.configSchema = {
        Field("target", "Look For", Type::Dropdown)
            .defaultValue("anything")
            .options({{"anything", "Anything nearby"}, {"specific", "A specific device…"}}),
        Field("device", "Device", Type::DevicePicker)
            .placeholder(R"({"matchName":"","rememberedAddress":""})")
            .shownWhen("target", "specific"),
        Field("includePairedOffline", "Include paired but offline", Type::Boolean).defaultValue(false),
    };
    type.outputVariables = {
        catalogVariable("targetDeviceConnected", "true if your chosen target device is connected right now (the "
                                                 "headline check — wire it into a Condition as 'is true')"),
        catalogVariable("targetDevicePresent", "true if your chosen target device is in the scan (connected, or "
                                               "paired-offline when that toggle is on)"),
        catalogVariable("targetDeviceName", "Name of the matched target device, or empty if none matched"),
        catalogVariable("deviceCount", "How many devices the scan found"),
        catalogVariable("deviceNames", "Comma-joined device names, connected first then alphabetical"),
        catalogVariable("found", "true if the scan found at least one device"),
        catalogVariable("status", "ok, empty, or permission_denied"),
        catalogVariable("summary", "A one-line plain-English summary of the scan"),
        catalogVariable("devices", "Array of per-device details (name, address, kind, transport, connected)"),
        catalogVariable("deviceName", "Each Device outlet: this device's name"),
        catalogVariable("deviceAddress", "Each Device outlet: this device's Bluetooth address"),
        catalogVariable("deviceKind", "Each Device outlet: this device's kind (headphones, keyboard, mouse, …)"),
        catalogVariable("connected", "Each Device outlet: true if this device is connected right now"),
        catalogVariable("index", "Each Device outlet: this device's 0-based position in the scan"),
    };
    return type;
}

NodeTypeDefinition runFerrowisp()
{
    NodeTypeDefinition type = catalogActionType(
        NodeTypeID::actionRunFerrowisp, "Run Ferrowisp", "play.rectangle.on.rectangle",
        "Run up to three of your other saved flows inline, then continue. Three outlets: Flow links to the embedded "
        "subflow (shown dimmed on the canvas); Done fires when the subflow finishes and carries its end payload (for "
        "one flow, the subflow's final payload directly; for several, each under its own namespace like "
        "flow_1.result plus a ranFlows rollup); Pass-through forwards your original input unchanged so you can keep "
        "building the main line. Recursion is refused so a flow can't run itself in a loop.");
    type.ports = {
        catalogInputInlet(),
        catalogOutlet("outlet_flow", "Flow", PortDataType::Any),
        catalogOutlet("outlet_done", "Done", PortDataType::Any),
        catalogOutlet("outlet_passthrough", "Pass-through", PortDataType::Any),
    };
    type.passthroughOutletID = QStringLiteral("outlet_passthrough");
    // No default: a new sub-flow node starts with an empty configuration until
    // the picker writes the run specification.
    type.configSchema = {
        Field("runSpec", "Run These Flows", Type::RunFerrowispPicker),
    };
    type.outputVariables = {
        catalogVariable("ranFlows", "Array of the child flows that ran, with their namespace and status (on Done)"),
        catalogVariable("flow_1.result",
                        "When several flows run, each child's end payload under its own namespace (on Done)"),
    };
    return type;
}

NodeTypeDefinition simulateKeys()
{
    NodeTypeDefinition type = catalogActionType(NodeTypeID::actionSimulateKeys, "Simulate Key Press",
                                                "keyboard.badge.ellipsis", "Simulate a keyboard shortcut");
    type.configSchema = {
        Field("shortcut", "Shortcut", Type::HotkeyRecorder).placeholder("Click to record"),
    };
    type.outputVariables = {
        catalogVariable("pressed", "Whether the key press was simulated"),
        catalogVariable("shortcut", "Human-readable key combo that was pressed"),
    };
    type.destructiveHint = simulateKeysDestructiveHint;
    return type;
}

NodeTypeDefinition appleNotes()
{
    NodeTypeDefinition type = catalogActionType(NodeTypeID::actionAppleNotes, "Apple Notes", "note.text",
                                                "Create, search, or append to Apple Notes");
    type.configSchema = {
        Field("operation", "Operation", Type::Dropdown)
            .defaultValue("create")
            .options({{"create", "Create Note"}, {"append", "Append to Note"}, {"search", "Search Notes"}}),
        Field("title", "Title", Type::Text)
            .placeholder("{{eventTitle}} — Meeting Notes")
            .shownWhen("operation", "create"),
        Field("body", "Body", Type::TextArea).placeholder("Note content...").shownWhen("operation", "create"),
        Field("folder", "Folder", Type::Text).placeholder("Notes").shownWhen("operation", "create"),
        Field("noteName", "Note Name", Type::Text).placeholder("{{eventTitle}}").shownWhen("operation", "append"),
        Field("content", "Content to Append", Type::TextArea)
            .placeholder("New content to add...")
            .shownWhen("operation", "append"),
        Field("query", "Search Query", Type::Text).placeholder("{{eventTitle}}").shownWhen("operation", "search"),
        Field("searchFolder", "Folder", Type::Text).placeholder("All folders").shownWhen("operation", "search"),
        Field("limit", "Max Results", Type::Number).defaultValue(5.0).shownWhen("operation", "search"),
    };
    type.outputVariables = {
        catalogVariable("noteTitle", "Title of the created/found note"),
        catalogVariable("noteBody", "Body content of the note"),
        catalogVariable("noteFolder", "Folder containing the note"),
        catalogVariable("noteID", "Apple Notes identifier"),
        catalogVariable("results", "JSON array of search results"),
        catalogVariable("count", "Number of results found"),
    };
    return type;
}

NodeTypeDefinition appleMusic()
{
    NodeTypeDefinition type =
        catalogActionType(NodeTypeID::actionAppleMusic, "Apple Music", "music.note",
                   "Control Apple Music playback — search and play songs, albums, or playlists");
    type.configSchema = {
        Field("action", "Action", Type::Dropdown)
            .defaultValue("search_play")
            .options({{"search_play", "Search & Play"},
                      {"play", "Play"},
                      {"pause", "Pause"},
                      {"next", "Next Track"},
                      {"previous", "Previous Track"}}),
        Field("searchQuery", "Search Query", Type::Text)
            .placeholder("{{songName}} or a song/album/playlist name")
            .shownWhen("action", "search_play"),
        Field("searchType", "Search Type", Type::Dropdown)
            .defaultValue("song")
            .options({{"song", "Song"}, {"album", "Album"}, {"playlist", "Playlist"}, {"artist", "Artist"}})
            .shownWhen("action", "search_play"),
        Field("shuffle", "Shuffle", Type::Boolean).defaultValue(false),
        Field("startAt", "Start At", Type::Text).placeholder("1:35 or 0:00"),
    };
    type.outputVariables = {
        catalogVariable("trackName", "Name of the current track"),
        catalogVariable("artistName", "Artist of the current track"),
        catalogVariable("albumName", "Album of the current track"),
        catalogVariable("playing", "Whether music is currently playing"),
    };
    return type;
}

NodeTypeDefinition appleReminders()
{
    NodeTypeDefinition type =
        catalogActionType(NodeTypeID::actionAppleReminders, "Apple Reminders", "checklist.checked",
                          "Create, list, or complete reminders in Apple Reminders");
    // `list` and `title` appear once per operation that uses them; every
    // occurrence edits the one configuration value, and only the occurrence
    // whose operation is chosen is shown.
    type.configSchema = {
        Field("operation", "Operation", Type::Dropdown)
            .defaultValue("create")
            .options({{"create", "Create Reminder"},
                      {"list", "List Reminders"},
                      {"mark_complete", "Mark Complete"},
                      {"list_lists", "List Lists"}}),
        Field("title", "Title", Type::Text)
            .placeholder("{{eventTitle}} — Review PR")
            .shownWhen("operation", "create"),
        Field("list", "List", Type::Text).placeholder("Reminders").shownWhen("operation", "create"),
        Field("dueDate", "Due Date", Type::Text).placeholder("4/10/2026 3:00 PM").shownWhen("operation", "create"),
        Field("notes", "Notes", Type::TextArea).placeholder("Additional details...").shownWhen("operation", "create"),
        Field("priority", "Priority", Type::Dropdown)
            .defaultValue("0")
            .options({{"0", "None"}, {"1", "High"}, {"5", "Medium"}, {"9", "Low"}})
            .shownWhen("operation", "create"),
        Field("list", "List", Type::Text).placeholder("Reminders").shownWhen("operation", "list"),
        Field("completed", "Show Completed", Type::Boolean).defaultValue(false).shownWhen("operation", "list"),
        // The one integer default of the catalogue; every other number is a double.
        Field("limit", "Max Results", Type::Number).defaultValue(AnyCodable(10)).shownWhen("operation", "list"),
        Field("title", "Reminder Title", Type::Text)
            .placeholder("{{reminderTitle}}")
            .shownWhen("operation", "mark_complete"),
        Field("list", "List", Type::Text).placeholder("Reminders").shownWhen("operation", "mark_complete"),
        Field("markAs", "Mark as Complete", Type::Boolean).defaultValue(true).shownWhen("operation", "mark_complete"),
    };
    type.outputVariables = {
        catalogVariable("reminderTitle", "Title of the created/found reminder"),
        catalogVariable("reminderList", "List containing the reminder"),
        catalogVariable("dueDate", "Due date of the reminder"),
        catalogVariable("notes", "Notes/body text of the reminder"),
        catalogVariable("reminderID", "Apple Reminders identifier"),
        catalogVariable("results", "JSON array of reminder results"),
        catalogVariable("count", "Number of results found"),
        catalogVariable("completed", "Whether reminder is marked complete"),
        catalogVariable("lists", "JSON array of available list names"),
    };
    return type;
}

} // namespace

QList<NodeTypeDefinition> builtInSystemAppSubflowTypes()
{
    return {bluetoothScan(), runFerrowisp(), simulateKeys(), appleNotes(), appleMusic(), appleReminders()};
}
