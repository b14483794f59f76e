#include "nodes/files/fileexecutorsupport.h"

#include "platform/wallclock.h"
#include "model/templateresolver.h"
#include "nodes/files/fileoperations.h"

#include <QDir>

namespace filenode {

void refuse(const QString& text)
{
    throw ExecutionError::scriptFailed(1, text);
}

QString configuredOrPayloadPath(const WorkflowNodeData& node, const Payload& input)
{
    const QString configured = nodeconfig::text(node.config, QStringLiteral("filePath")).value_or(QString());
    // A configured path never falls back to the payload, and one whose
    // placeholders all came out empty is no path: taken as it stands it
    // would name the process's working folder.
    const QString text = !configured.isEmpty() ? resolveTemplate(configured, input)
                                               : textAtPath(input, QStringLiteral("filePath"));
    if (SafePathResolver::normalizedPath(text).isEmpty())
        refuse(QStringLiteral("No source file path (expected 'filePath' in config or payload)"));
    return text;
}

bool waitForItem(const QString& path, int waits, double delaySeconds, ExecutionContext& context)
{
    for (int wait = 0; wait < waits && !fileops::exists(path); ++wait) {
        // A stopped run makes the wait return at once; the loop goes on, so
        // the remaining waits end at once too.
        context.clock().sleepFor(delaySeconds, context.stopToken());
    }
    return fileops::exists(path);
}

void recordChanges(SelfEventSuppressor& suppressor, const ExecutionContext& context, const QStringList& paths)
{
    suppressor.recordRun(context, paths, kSuppressionSeconds);
}

void recordHelpers(SelfEventSuppressor& suppressor, const ExecutionContext& context, const QStringList& paths)
{
    suppressor.recordRunHelpers(context, paths, kSuppressionSeconds);
}

QString canonicalPath(const QString& path)
{
    return SafePathResolver::resolveSymbolicLinks(QDir::cleanPath(path)).normalized(QString::NormalizationForm_C);
}

bool namesFolder(const QString& pathText)
{
    return SafePathResolver::normalizedPath(pathText).endsWith(QLatin1Char('/'));
}

QString lastPathComponent(const QString& path)
{
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString parentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString childPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace filenode
