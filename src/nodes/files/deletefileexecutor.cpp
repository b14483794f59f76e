#include "nodes/files/deletefileexecutor.h"

#include "nodes/files/fileexecutorsupport.h"
#include "nodes/files/fileoperations.h"

#include <QDir>
#include <QStandardPaths>

using namespace filenode;

namespace {

bool isAtOrInsideIgnoringCase(const QString& path, const QString& folder)
{
    const QString lowerPath = path.toLower();
    const QString lowerFolder = folder.toLower();
    return lowerPath == lowerFolder || lowerPath.startsWith(lowerFolder + QLatin1Char('/'));
}

} // namespace

QStringList DeleteFileExecutor::documentsFolders()
{
    QStringList folders;
    const QString desktopDocuments = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    for (const QString& folder : {desktopDocuments, QDir::homePath() + QStringLiteral("/Documents")}) {
        if (folder.isEmpty())
            continue;
        const QString resolved = SafePathResolver::resolveSymbolicLinks(QDir::cleanPath(folder));
        // Where the desktop names no documents folder of its own, Qt answers
        // with the home folder itself: that is no Documents folder.
        if (resolved != SafePathResolver::resolveSymbolicLinks(QDir::cleanPath(QDir::homePath()))
            && !folders.contains(resolved))
            folders.append(resolved);
    }
    return folders;
}

NodeOutput DeleteFileExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const auto item = SafePathResolver::resolveItem(configuredOrPayloadPath(node, input));
    if (!item) {
        refuse(QStringLiteral("This source is in a protected location and can't be used directly. If it came from "
                              "a Photo Added node, connect this action to that node's filePath output (a temporary "
                              "working copy you can move)."));
    }
    const QString path = item->itemPath;

    // Both where the item lies and where it leads: a link into Documents is
    // refused like the file it points to.
    for (const QString& documents : documentsFolders()) {
        for (const QString& candidate : {item->targetPath, path}) {
            if (isAtOrInsideIgnoringCase(candidate, documents)) {
                refuse(QStringLiteral("Refused unsafe delete path: ") + candidate
                       + QStringLiteral(" is under ~/Documents/ (use Move to Trash instead)"));
            }
        }
    }

    if (!waitForItem(path, kSettleWaits, kSettleDelaySeconds, context))
        refuse(QStringLiteral("Source does not exist: ") + path);

    Payload output{
        {QStringLiteral("deletedPath"), PayloadValue::string(path)},
        {QStringLiteral("success"), PayloadValue::boolean(true)},
    };
    if (nodeconfig::flag(node.config, QStringLiteral("dryRun")).value_or(false)) {
        output.data.insert(QStringLiteral("dryRun"), PayloadValue::boolean(true));
        return NodeOutput::payload(input.merging(output));
    }

    if (auto removed = fileops::removeItem(path); !removed)
        refuse(QStringLiteral("Failed to delete: ") + removed.error().message);
    recordChanges(m_suppressor, context, {path});
    return NodeOutput::payload(input.merging(output));
}
