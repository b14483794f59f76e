#pragma once

#include <QString>

// The type id of every node the catalogue knows, as stored in flow files and
// the database. Code that asks what a node is compares against these, so a
// misspelt id is a compile error rather than a node that is never matched.
namespace NodeTypeID {

inline const QString actionAllowSleep = QStringLiteral("action.allow_sleep");
inline const QString actionApiRequest = QStringLiteral("action.api_request");
inline const QString actionAppleMusic = QStringLiteral("action.apple_music");
inline const QString actionAppleNotes = QStringLiteral("action.apple_notes");
inline const QString actionAppleReminders = QStringLiteral("action.apple_reminders");
inline const QString actionBluetoothScan = QStringLiteral("action.bluetooth_scan");
inline const QString actionBreakpoint = QStringLiteral("action.breakpoint");
inline const QString actionCopyToClipboard = QStringLiteral("action.copy_to_clipboard");
inline const QString actionDelay = QStringLiteral("action.delay");
inline const QString actionDeleteFile = QStringLiteral("action.delete_file");
inline const QString actionKeepAwake = QStringLiteral("action.keep_awake");
inline const QString actionLogToFile = QStringLiteral("action.log_to_file");
inline const QString actionMoveFile = QStringLiteral("action.move_file");
inline const QString actionMoveTrash = QStringLiteral("action.move_trash");
inline const QString actionNotification = QStringLiteral("action.notification");
inline const QString actionOpenFile = QStringLiteral("action.open_file");
inline const QString actionOpenUrl = QStringLiteral("action.open_url");
inline const QString actionRenameFile = QStringLiteral("action.rename_file");
inline const QString actionRunFerrowisp = QStringLiteral("action.run_ferrowisp");
inline const QString actionScript = QStringLiteral("action.script");
inline const QString actionSetValue = QStringLiteral("action.set_value");
inline const QString actionSimulateKeys = QStringLiteral("action.simulate_keys");
inline const QString actionUnzip = QStringLiteral("action.unzip");
inline const QString actionUserInput = QStringLiteral("action.user_input");
inline const QString actionWriteFile = QStringLiteral("action.write_file");
inline const QString actionZip = QStringLiteral("action.zip");

inline const QString aiAgent = QStringLiteral("ai.agent");
inline const QString aiPrompt = QStringLiteral("ai.prompt");

inline const QString conditionCompare = QStringLiteral("condition.compare");

inline const QString controlWhile = QStringLiteral("control.while");

inline const QString emitterProcess = QStringLiteral("emitter.process");
inline const QString emitterResourceMonitor = QStringLiteral("emitter.resource_monitor");

inline const QString note = QStringLiteral("note");

inline const QString transformerExtractImageMetadata = QStringLiteral("transformer.extract_image_metadata");
inline const QString transformerExtractTextOcr = QStringLiteral("transformer.extract_text_ocr");
inline const QString transformerExtractTextPdf = QStringLiteral("transformer.extract_text_pdf");
inline const QString transformerForEach = QStringLiteral("transformer.for_each");
inline const QString transformerMapKeys = QStringLiteral("transformer.map_keys");
inline const QString transformerMath = QStringLiteral("transformer.math");
inline const QString transformerTemplate = QStringLiteral("transformer.template");

inline const QString triggerAppEvent = QStringLiteral("trigger.app_event");
inline const QString triggerClipboard = QStringLiteral("trigger.clipboard");
inline const QString triggerDeviceEvent = QStringLiteral("trigger.device_event");
inline const QString triggerDirectoryChanged = QStringLiteral("trigger.directory_changed");
inline const QString triggerFileChanged = QStringLiteral("trigger.file_changed");
inline const QString triggerInput = QStringLiteral("trigger.input");
inline const QString triggerKeyboardShortcut = QStringLiteral("trigger.keyboard_shortcut");
inline const QString triggerPhotoAdded = QStringLiteral("trigger.photo_added");
inline const QString triggerSchedule = QStringLiteral("trigger.schedule");
inline const QString triggerSystemEvent = QStringLiteral("trigger.system_event");
inline const QString triggerWebhook = QStringLiteral("trigger.webhook");

inline const QString utilityFileLogViewer = QStringLiteral("utility.file_log_viewer");
inline const QString utilityLog = QStringLiteral("utility.log");
inline const QString utilityLogViewer = QStringLiteral("utility.log_viewer");
inline const QString utilityTimeSeriesViewer = QStringLiteral("utility.time_series_viewer");
inline const QString utilityTimer = QStringLiteral("utility.timer");

// Retired types: stored flows may still hold them, and they load as the
// types that took their place.
inline const QString aiClassify = QStringLiteral("ai.classify");
inline const QString aiSummarize = QStringLiteral("ai.summarize");
inline const QString aiTransform = QStringLiteral("ai.transform");
inline const QString triggerResourceMonitor = QStringLiteral("trigger.resource_monitor");

} // namespace NodeTypeID
