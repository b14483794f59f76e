#include "nodes/files/openfileexecutor.h"

#include "engine/workerpool.h"
#include "model/templateresolver.h"
#include "nodes/files/fileexecutorsupport.h"

#include <QFileInfo>
#include <QUrl>

NodeOutput OpenFileExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const QString configured
        = trimmedSpacesAndTabs(resolveTemplate(nodeconfig::text(node.config, QStringLiteral("filePath")).value_or(QString()), input));
    if (configured.isEmpty())
        filenode::refuse(QStringLiteral("File path is required"));
    const QString path = expandTildeInPath(configured);
    const QFileInfo info(path);
    // A dangling link is "nothing there" too.
    if (!info.exists())
        filenode::refuse(QStringLiteral("File not found: ") + path);

    // Opening a program's file runs the program: a flow that opens what
    // lands in a watched folder would run whatever was downloaded there.
    if (const auto program = programFileKind(path))
        filenode::refuse(QStringLiteral("Refused to open %1: it is %2, and opening it would run it").arg(path, *program));

    bool opened = false;
    if (!m_runningTests) {
        const std::stop_token stop = context.stopToken();
        opened = WorkerPool::blocking([&] { return m_opener->openUrl(QUrl::fromLocalFile(path), stop); });
    }
    return NodeOutput::payload(input.merging(Payload {
        { QStringLiteral("opened"), PayloadValue::boolean(opened) },
        { QStringLiteral("filePath"), PayloadValue::file(path) },
    }));
}
