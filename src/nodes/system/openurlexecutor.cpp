#include "nodes/system/openurlexecutor.h"

#include "engine/executionerror.h"
#include "engine/workerpool.h"
#include "model/templateresolver.h"
#include "nodes/system/systemactionsupport.h"

#include <QUrl>

bool OpenURLExecutor::isAllowedScheme(const QString& lowerCaseScheme)
{
    return lowerCaseScheme == u"http" || lowerCaseScheme == u"https" || lowerCaseScheme == u"mailto";
}

NodeOutput OpenURLExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const QString text = trimmedSpacesAndTabs(resolveTemplate(nodeconfig::text(node.config, QStringLiteral("url")).value_or(QString()), input));
    const bool allowOthers = nodeconfig::flag(node.config, QStringLiteral("allow_non_http_schemes")).value_or(false);
    if (text.isEmpty())
        throw ExecutionError::scriptFailed(1, QStringLiteral("URL is required"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw ExecutionError::scriptFailed(1, QStringLiteral("Invalid URL: ") + text);
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty())
        throw ExecutionError::scriptFailed(
            1, QStringLiteral("URL is missing a scheme. Use https://, http://, or mailto: (or enable 'Allow non-HTTP "
                              "schemes' for file://, vnc://, etc.)"));
    if (!isAllowedScheme(scheme) && !allowOthers)
        throw ExecutionError::scriptFailed(
            1, QStringLiteral("URL scheme '") + scheme
                   + QStringLiteral("' is not allowed by default. Enable 'Allow non-HTTP schemes' on this node to permit it."));
    bool opened = false;
    if (!m_runningTests) {
        const RunStopToken stop(context);
        opened = WorkerPool::blocking([&] { return m_opener->openUrl(url, stop.token()); });
    }
    return NodeOutput::payload(input.merging(Payload {
        { QStringLiteral("opened"), PayloadValue::boolean(opened) },
        { QStringLiteral("url"), PayloadValue::string(text) },
    }));
}
