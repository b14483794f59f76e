#include "catalog/builtinnodetypes.h"

#include "catalog/builtin/builtingroups.h"
#include "catalog/nodetyperegistry.h"

#include <QHash>
#include <QLoggingCategory>

#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcCatalog, "com.ferrowisps.app.catalog")

// The registration order is part of the catalogue: it is neither the groups'
// order nor sorted, so it is written out in full.
const char* const kRegistrationOrder[] = {
    "trigger.file_changed",
    "trigger.directory_changed",
    "trigger.schedule",
    "trigger.app_event",
    "trigger.webhook",
    "trigger.clipboard",
    "trigger.input",
    "trigger.system_event",
    "trigger.device_event",
    "trigger.keyboard_shortcut",
    "trigger.photo_added",
    "emitter.resource_monitor",
    "emitter.process",
    "condition.compare",
    "action.script",
    "action.notification",
    "action.api_request",
    "action.delay",
    "action.keep_awake",
    "action.allow_sleep",
    "action.copy_to_clipboard",
    "action.log_to_file",
    "action.user_input",
    "action.set_value",
    "action.open_url",
    "action.open_file",
    "action.move_file",
    "action.rename_file",
    "action.zip",
    "action.unzip",
    "action.bluetooth_scan",
    "action.run_ferrowisp",
    "action.move_trash",
    "action.delete_file",
    "action.write_file",
    "action.simulate_keys",
    "action.apple_notes",
    "action.apple_music",
    "action.apple_reminders",
    "ai.prompt",
    "ai.agent",
    "transformer.for_each",
    "control.while",
    "transformer.template",
    "transformer.math",
    "transformer.map_keys",
    "transformer.extract_text_ocr",
    "transformer.extract_image_metadata",
    "transformer.extract_text_pdf",
    "action.breakpoint",
    "note",
    "utility.log_viewer",
    "utility.file_log_viewer",
    "utility.time_series_viewer",
    "utility.log",
    "utility.timer",
};

} // namespace

QList<NodeTypeDefinition> builtInNodeTypes()
{
    QHash<QString, NodeTypeDefinition> byID;
    const QList<QList<NodeTypeDefinition>> groups = {
        builtInTriggerTypes(),
        builtInEmitterAndConditionTypes(),
        builtInScriptWebSystemTypes(),
        builtInTimingValueFileTypes(),
        builtInFileDocumentTypes(),
        builtInSystemAppSubflowTypes(),
        builtInAITypes(),
        builtInLoopTransformerTypes(),
        builtInUtilityTypes(),
    };
    for (const auto& group : groups) {
        for (const auto& type : group) {
            Q_ASSERT_X(!byID.contains(type.id), "builtInNodeTypes", "a type id is defined twice");
            byID.insert(type.id, type);
        }
    }

    QList<NodeTypeDefinition> ordered;
    ordered.reserve(std::size(kRegistrationOrder));
    for (const char* id : kRegistrationOrder) {
        const auto found = byID.constFind(QString::fromLatin1(id));
        if (found == byID.constEnd()) {
            qCCritical(lcCatalog) << "built-in node type missing from its group:" << id;
            Q_ASSERT_X(false, "builtInNodeTypes", "a listed type has no definition");
            continue;
        }
        ordered.append(*found);
        byID.erase(found);
    }
    // A group that defines a type the order does not list would silently
    // drop it from the catalogue.
    Q_ASSERT_X(byID.isEmpty(), "builtInNodeTypes", "a defined type is missing from the order");
    return ordered;
}

void registerBuiltInNodeTypes(NodeTypeRegistry& registry)
{
    for (const auto& type : builtInNodeTypes())
        registry.registerDefinition(type);
}

void ensureBuiltInNodeTypesRegistered()
{
    static std::once_flag once;
    std::call_once(once, [] { registerBuiltInNodeTypes(NodeTypeRegistry::shared()); });
}
