// The eleven trigger node types: the start nodes that the trigger subsystem
// arms. Every one has a single "Output" outlet and no inlet, and ends its
// schema with the free-form "Custom Arguments" field.

#include "catalog/builtin/builtingroups.h"
#include "catalog/builtin/definitionhelpers.h"
#include "catalog/nodetypeids.h"

namespace {

using Field = CatalogField;
using Type = ConfigFieldType;

const char* const kChangedFileType =
    "Coarse category for organizing by type (Images, Documents, Audio, Videos, Spreadsheets, Presentations, "
    "Archives, Other)";

NodeTypeDefinition triggerType(const QString& id, const QString& name, const QString& icon,
                               const QString& description, QList<ConfigFieldSchema> fields,
                               QList<PayloadVariable> outputs, PortDataType outletType = PortDataType::Any)
{
    NodeTypeDefinition type =
        catalogType(id, NodeCategory::Trigger, name, icon, description, {catalogOutputOutlet(outletType)});
    fields.append(Field("customArgs", "Custom Arguments", Type::KeyValue));
    type.configSchema = fields;
    type.outputVariables = outputs;
    return type;
}

NodeTypeDefinition fileChanged()
{
    return triggerType(
        NodeTypeID::triggerFileChanged, "File Changed", "doc",
        "Fires when a specific file is created, modified, or deleted",
        {
            Field("watchPath", "File", Type::FilePath).placeholder("/path/to/file"),
        },
        {
            catalogVariable("filePath", "Full path of the changed file"),
            catalogVariable("fileName", "Name of the changed file"),
            catalogVariable("fileExtension", "Lowercased extension without the dot (e.g. \"pdf\")"),
            catalogVariable("fileType", kChangedFileType),
            catalogVariable("changeType", "Type of change (created/modified/deleted)"),
            catalogVariable("timestamp", "ISO 8601 timestamp of the event"),
        });
}

NodeTypeDefinition directoryChanged()
{
    return triggerType(
        NodeTypeID::triggerDirectoryChanged, "Directory Changed", "folder",
        "Fires when files change in a watched directory",
        {
            Field("watchPath", "Directory", Type::DirectoryPath).placeholder("/path/to/folder"),
            Field("recursive", "Watch Subdirectories", Type::Boolean).defaultValue(true),
            Field("eventTypes", "Event Types", Type::Dropdown)
                .defaultValue("created")
                .options({{"created", "Created"}, {"modified", "Modified"}, {"deleted", "Deleted"},
                          {"all", "All Events"}}),
        },
        {
            catalogVariable("filePath", "Full path of the changed file"),
            catalogVariable("fileName", "Name of the changed file"),
            catalogVariable("directory", "Parent directory path"),
            catalogVariable("fileExtension", "Lowercased extension without the dot (e.g. \"pdf\")"),
            catalogVariable("fileType", kChangedFileType),
            catalogVariable("changeType", "Type of change (created/modified/deleted)"),
            catalogVariable("timestamp", "ISO 8601 timestamp of the event"),
        });
}

NodeTypeDefinition schedule()
{
    return triggerType(
        NodeTypeID::triggerSchedule, "Schedule", "clock",
        "Fires on a time-based schedule",
        {
            Field("interval", "Interval", Type::Dropdown)
                .defaultValue("5m")
                .options({{"5s", "Every 5 seconds"}, {"30s", "Every 30 seconds"}, {"1m", "Every minute"},
                          {"5m", "Every 5 minutes"}, {"15m", "Every 15 minutes"}, {"1h", "Every hour"},
                          {"custom", "Custom (seconds)"}}),
            Field("customSeconds", "Custom Interval (seconds)", Type::Number)
                .defaultValue(60.0)
                .shownWhen("interval", "custom"),
        },
        {
            catalogVariable("timestamp", "ISO 8601 timestamp of the trigger"),
            catalogVariable("interval", "Configured interval"),
        });
}

NodeTypeDefinition appEvent()
{
    return triggerType(
        NodeTypeID::triggerAppEvent, "App Event", "app.badge",
        "Fires when an application launches, quits, or activates",
        {
            Field("appName", "Application", Type::AppPicker).placeholder("Choose an app"),
            Field("event", "Event", Type::Dropdown)
                .defaultValue("launch")
                .options({{"launch", "App Launched"}, {"quit", "App Quit"}, {"activate", "App Activated"}}),
        },
        {
            catalogVariable("appName", "Name of the application"),
            catalogVariable("event", "Event type (launch/quit/activate)"),
            catalogVariable("bundleID", "Application bundle identifier"),
            catalogVariable("timestamp", "ISO 8601 timestamp of the event"),
        });
}

NodeTypeDefinition webhook()
{
    // No default secret: adding a webhook node to a flow generates a fresh one.
    return triggerType(
        NodeTypeID::triggerWebhook, "Webhook", "antenna.radiowaves.left.and.right",
        "Fires when an HTTP request is received",
        {
            Field("path", "Path", Type::Text).defaultValue("/webhook").placeholder("/my-webhook"),
            Field("requireAuth", "Require Auth Token", Type::Boolean).defaultValue(true),
            Field("secret", "Secret", Type::Text).placeholder("Required for LAN binding (≥16 chars)").secret(),
            Field("method", "Method", Type::Dropdown)
                .defaultValue("POST")
                .options({{"POST", "POST"}, {"GET", "GET"}, {"PUT", "PUT"}, {"DELETE", "DELETE"}}),
        },
        {
            catalogVariable("body", "JSON body — use body.field for nested access"),
            catalogVariable("headers", "Headers — use headers.content-type etc."),
            catalogVariable("method", "HTTP method used"),
            catalogVariable("path", "Request path"),
            catalogVariable("timestamp", "ISO 8601 timestamp"),
        });
}

NodeTypeDefinition clipboard()
{
    return triggerType(
        NodeTypeID::triggerClipboard, "Clipboard Changed", "doc.on.clipboard",
        "Fires when the clipboard content changes",
        {},
        {
            catalogVariable("text", "Copied text content"),
            catalogVariable("contentType", "Content type (text/image/other)"),
            catalogVariable("types", "Available pasteboard types"),
            catalogVariable("timestamp", "ISO 8601 timestamp of the copy"),
        });
}

NodeTypeDefinition input()
{
    return triggerType(
        NodeTypeID::triggerInput, "Input", "arrow.right.circle",
        "Manual trigger that provides user-defined input when run",
        {
            Field("inputType", "Input Type", Type::Dropdown)
                .defaultValue("text")
                .options({{"text", "Text"}, {"json", "JSON"}, {"file", "File"}}),
            Field("textInput", "Text", Type::TextArea)
                .placeholder("Enter text input...")
                .shownWhen("inputType", "text"),
            Field("jsonInput", "JSON", Type::JsonEditor)
                .placeholder("{\"key\": \"value\"}")
                .shownWhen("inputType", "json"),
            Field("fileInput", "File", Type::FilePath)
                .placeholder("/path/to/file")
                .shownWhen("inputType", "file"),
        },
        {
            catalogVariable("text", "Text representation of the input"),
            catalogVariable("contentType", "Input type (text/json/file)"),
            catalogVariable("data", "Parsed input data (text string, JSON object, or file path)"),
            catalogVariable("filePath", "File path (when input type is file)"),
            catalogVariable("timestamp", "ISO 8601 timestamp of the run"),
        });
}

NodeTypeDefinition systemEvent()
{
    // The connect and disconnect events keep separate filter fields, so
    // switching the event does not carry one filter over to the other.
    return triggerType(
        NodeTypeID::triggerSystemEvent, "System Event", "desktopcomputer",
        "Fires on system events like sleep, wake, lock, network, volume, or Bluetooth device changes",
        {
            Field("event", "Event", Type::Dropdown)
                .defaultValue("wake")
                .options({{"sleep", "Sleep"}, {"wake", "Wake"}, {"screen_lock", "Screen Lock"},
                          {"screen_unlock", "Screen Unlock"}, {"dark_mode", "Dark Mode Changed"},
                          {"network_changed", "Network Changed"}, {"volume_mount", "Volume Mount"},
                          {"volume_unmount", "Volume Unmount"},
                          {"bluetooth_connected", "Bluetooth Device Connected"},
                          {"bluetooth_disconnected", "Bluetooth Device Disconnected"}}),
            Field("bluetoothDeviceFilter", "Device Name Filter", Type::Text)
                .placeholder("Optional — filter by name substring")
                .shownWhen("event", "bluetooth_connected"),
            Field("bluetoothDeviceFilterDisconnect", "Device Name Filter", Type::Text)
                .placeholder("Optional — filter by name substring")
                .shownWhen("event", "bluetooth_disconnected"),
            Field("bluetoothPairedOnly", "Paired Devices Only", Type::Boolean)
                .defaultValue(true)
                .shownWhen("event", "bluetooth_connected"),
            Field("bluetoothPairedOnlyDisconnect", "Paired Devices Only", Type::Boolean)
                .defaultValue(true)
                .shownWhen("event", "bluetooth_disconnected"),
        },
        {
            catalogVariable("event", "Event type that fired"),
            catalogVariable("timestamp", "ISO 8601 timestamp"),
            catalogVariable("isDarkMode", "Current dark mode state (dark_mode event)"),
            catalogVariable("networkType", "Network type: wifi/cellular/wired/other (network_changed event)"),
            catalogVariable("isConnected", "Whether network is connected (network_changed event)"),
            catalogVariable("isExpensive", "Whether network is expensive/metered (network_changed event)"),
            catalogVariable("volumeName", "Name of mounted/unmounted volume (volume events)"),
            catalogVariable("volumePath", "Path of mounted/unmounted volume (volume events)"),
            catalogVariable("deviceName", "Name of the Bluetooth device (bluetooth events)"),
            catalogVariable("deviceAddress",
                            "MAC address of the device, e.g. ac-88-fd-ee-30-66 (bluetooth events)"),
            catalogVariable("deviceKind",
                            "Device type: headphones, audio, keyboard, mouse, gamepad, phone, computer, or "
                            "unknown (bluetooth events)"),
            catalogVariable("transport", "Bluetooth transport: classic or ble (bluetooth events)"),
            catalogVariable("isPaired", "Whether the device is paired with this computer (bluetooth events)"),
            catalogVariable("deviceClass",
                            "Raw Bluetooth class-of-device integer; 0 for BLE devices (bluetooth events)"),
            catalogVariable("vendorID", "HID vendor ID as a string, when available (bluetooth events)"),
            catalogVariable("productID", "HID product ID as a string, when available (bluetooth events)"),
        });
}

NodeTypeDefinition deviceEvent()
{
    return triggerType(
        NodeTypeID::triggerDeviceEvent, "Device Event", "cable.connector",
        "Fires when USB devices or displays connect or disconnect",
        {
            Field("event", "Event", Type::Dropdown)
                .defaultValue("usb_connected")
                .options({{"usb_connected", "USB Connected"}, {"usb_disconnected", "USB Disconnected"},
                          {"display_connected", "Display Connected"},
                          {"display_disconnected", "Display Disconnected"}}),
            Field("deviceFilter", "Device Name Filter", Type::Text)
                .placeholder("Optional — filter by name substring")
                .shownWhen("event", "usb_connected"),
            Field("deviceFilterDisconnect", "Device Name Filter", Type::Text)
                .placeholder("Optional — filter by name substring")
                .shownWhen("event", "usb_disconnected"),
        },
        {
            catalogVariable("event", "Event type that fired"),
            catalogVariable("deviceName", "Name of the device (USB events)"),
            catalogVariable("vendorID", "USB vendor ID"),
            catalogVariable("productID", "USB product ID"),
            catalogVariable("displayCount", "Number of active displays (display events)"),
            catalogVariable("timestamp", "ISO 8601 timestamp"),
        });
}

NodeTypeDefinition keyboardShortcut()
{
    return triggerType(
        NodeTypeID::triggerKeyboardShortcut, "Keyboard Shortcut", "keyboard",
        "Fires when a keyboard shortcut is pressed",
        {
            Field("shortcut", "Shortcut", Type::HotkeyRecorder).placeholder("Click to record"),
            Field("consumeKey", "Consume Key", Type::Boolean).defaultValue(true),
        },
        {
            catalogVariable("shortcut", "Shortcut string (e.g. ctrl+shift+4)"),
            catalogVariable("shortcutDisplay", "Human-readable key combo (e.g. Ctrl+Shift+4)"),
            catalogVariable("keyCode", "Virtual key code number"),
            catalogVariable("timestamp", "ISO 8601 timestamp"),
        });
}

NodeTypeDefinition photoAdded()
{
    return triggerType(
        NodeTypeID::triggerPhotoAdded, "Photo Added", "photo.badge.plus",
        "Fires when a new image file appears in your photo folder (your Pictures folder, or the folder the "
        "\"photoLibraryPath\" setting names): a saved screenshot, an imported photo. The filePath output is a "
        "temporary working copy \u2014 connect a Move or Copy action to keep the file somewhere permanent. Every "
        "original is already on this computer, so \"Download cloud originals\" changes nothing here. "
        "Library-asset actions (favorite, add to album, delete in library) are coming as a separate node \u2014 "
        "there is no keyword tagging (albums are the tag surface), and EXIF editing is not in this release.",
        {
            Field("screenshotsOnly", "Screenshots Only", Type::Boolean).defaultValue(false),
            Field("albumName", "Album", Type::Text).placeholder("Optional — limit to a named album"),
            Field("downloadICloudOriginals", "Download cloud originals", Type::Boolean).defaultValue(true),
        },
        {
            catalogVariable("filePath",
                            "Local path to a temporary working copy of the original image (empty if a "
                            "cloud-only original was skipped)"),
            catalogVariable("fileName", "Name of the added photo"),
            catalogVariable("assetIdentifier", "The photo's path within the photo folder"),
            catalogVariable("isScreenshot", "Whether the photo is a screenshot"),
            catalogVariable("localImageAvailable",
                            "Whether a local working copy of the image was materialized (false when a "
                            "cloud-only original was skipped)"),
            catalogVariable("creationDate", "ISO 8601 creation date of the photo"),
            catalogVariable("timestamp", "ISO 8601 timestamp of the event"),
        },
        PortDataType::Image);
}

} // namespace

QList<NodeTypeDefinition> builtInTriggerTypes()
{
    return {fileChanged(), directoryChanged(), schedule(),         appEvent(),
            webhook(),     clipboard(),        input(),            systemEvent(),
            deviceEvent(), keyboardShortcut(), photoAdded()};
}
