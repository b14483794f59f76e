#include "engine/breakpointexecutor.h"

#include "engine/executioncontext.h"
#include "platform/wallclock.h"

#include <QDateTime>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcBreakpoint, "com.ferrowisps.app.breakpoint")
}

const QString BreakpointExecutor::continueAnnotation = QStringLiteral("Continue \u2192");

std::shared_ptr<BreakpointExecutor> BreakpointExecutor::shared()
{
    static std::shared_ptr<BreakpointExecutor> executor = std::make_shared<BreakpointExecutor>(BreakpointTable::shared());
    return executor;
}

NodeOutput BreakpointExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    if (!context.isAttended()) {
        const QString text = QStringLiteral("Breakpoint passed: no editor shows this run, so nobody could continue it");
        qCInfo(lcBreakpoint) << text << node.id;
        context.log(LogLine { context.clock().now().toString(Qt::ISODate), node.displayName(),
                              QColor(Qt::darkYellow), LogLine::LogLevel::Dim, text });
        return NodeOutput::payload(input);
    }
    context.setNodeAnnotation(node.id, continueAnnotation);
    m_table.wait(context.runID(), node.id, context.stopToken());
    context.setNodeAnnotation(node.id, std::nullopt);
    return NodeOutput::payload(input);
}
