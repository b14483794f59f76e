#include "catalog/builtinnodetypes.h"

#include "catalog/builtin/builtingroups.h"
#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"

#include <QHash>
#include <QLoggingCategory>

#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcCatalog, "com.ferrowisps.app.catalog")

// The registration order is part of the catalogue: it is neither the groups'
// order nor sorted, so it is written out in full.
const QStringList& registrationOrder()
{
    static const QStringList order = {
        NodeTypeID::triggerFileChanged,
        NodeTypeID::triggerDirectoryChanged,
        NodeTypeID::triggerSchedule,
        NodeTypeID::triggerAppEvent,
        NodeTypeID::triggerWebhook,
        NodeTypeID::triggerClipboard,
        NodeTypeID::triggerInput,
        NodeTypeID::triggerSystemEvent,
        NodeTypeID::triggerDeviceEvent,
        NodeTypeID::triggerKeyboardShortcut,
        NodeTypeID::triggerPhotoAdded,
        NodeTypeID::emitterResourceMonitor,
        NodeTypeID::emitterProcess,
        NodeTypeID::conditionCompare,
        NodeTypeID::actionScript,
        NodeTypeID::actionNotification,
        NodeTypeID::actionApiRequest,
        NodeTypeID::actionDelay,
        NodeTypeID::actionKeepAwake,
        NodeTypeID::actionAllowSleep,
        NodeTypeID::actionCopyToClipboard,
        NodeTypeID::actionLogToFile,
        NodeTypeID::actionUserInput,
        NodeTypeID::actionSetValue,
        NodeTypeID::actionOpenUrl,
        NodeTypeID::actionOpenFile,
        NodeTypeID::actionMoveFile,
        NodeTypeID::actionRenameFile,
        NodeTypeID::actionZip,
        NodeTypeID::actionUnzip,
        NodeTypeID::actionBluetoothScan,
        NodeTypeID::actionRunFerrowisp,
        NodeTypeID::actionMoveTrash,
        NodeTypeID::actionDeleteFile,
        NodeTypeID::actionWriteFile,
        NodeTypeID::actionSimulateKeys,
        NodeTypeID::actionAppleNotes,
        NodeTypeID::actionAppleMusic,
        NodeTypeID::actionAppleReminders,
        NodeTypeID::aiPrompt,
        NodeTypeID::aiAgent,
        NodeTypeID::transformerForEach,
        NodeTypeID::controlWhile,
        NodeTypeID::transformerTemplate,
        NodeTypeID::transformerMath,
        NodeTypeID::transformerMapKeys,
        NodeTypeID::transformerExtractTextOcr,
        NodeTypeID::transformerExtractImageMetadata,
        NodeTypeID::transformerExtractTextPdf,
        NodeTypeID::actionBreakpoint,
        NodeTypeID::note,
        NodeTypeID::utilityLogViewer,
        NodeTypeID::utilityFileLogViewer,
        NodeTypeID::utilityTimeSeriesViewer,
        NodeTypeID::utilityLog,
        NodeTypeID::utilityTimer,
    };
    return order;
}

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
    ordered.reserve(registrationOrder().size());
    for (const QString& id : registrationOrder()) {
        const auto found = byID.constFind(id);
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
