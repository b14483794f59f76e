#include "catalog/nodetypeids.h"
#include "catalog/templates/templatebuilders.h"
#include "catalog/templates/templateflow.h"

std::unique_ptr<Workflow> buildHourlySystemLog()
{
    TemplateFlow flow(QStringLiteral("Hourly System Log"));
    auto schedule = flow.addNode(NodeTypeID::triggerSchedule, 100, 200, {{"interval", "1h"}});
    // The memory line comes from free (the kernel's own memory figures): this
    // system has no memory-pressure tool.
    auto info = flow.addNode(NodeTypeID::actionScript, 400, 200, {{"script", "uptime && df -h / && free -h"}});
    // The Log type declares no fields; the label is kept with the node.
    auto log = flow.addNode(NodeTypeID::utilityLog, 700, 200, {{"label", "System Status"}});
    flow.connect(schedule, QStringLiteral("outlet_output"), info);
    flow.connect(info, QStringLiteral("outlet_output"), log);
    return flow.take();
}

std::unique_ptr<Workflow> buildClipboardLogger()
{
    TemplateFlow flow(QStringLiteral("Clipboard Logger"));
    auto clipboard = flow.addNode(NodeTypeID::triggerClipboard, 100, 200);
    // The rendered line replaces the copied text under "text", which the log
    // node then writes as one line.
    auto format = flow.addNode(NodeTypeID::transformerTemplate, 400, 200,
                               {{"template", "[{{timestamp}}] {{text}}"}, {"outputKey", "text"}});
    auto append = flow.addNode(
        NodeTypeID::actionLogToFile, 700, 200,
        {{"filePath", "~/Documents/clipboard-log.txt"}, {"format", "text"}, {"lineTemplate", "{{text}}"}});
    flow.connect(clipboard, QStringLiteral("outlet_output"), format);
    flow.connect(format, QStringLiteral("outlet_output"), append);
    return flow.take();
}

std::unique_ptr<Workflow> buildSystemHealthMonitor()
{
    TemplateFlow flow(QStringLiteral("System Health Monitor"));
    auto monitor = flow.addNode(NodeTypeID::emitterResourceMonitor, 100, 200,
                                {{"metric", "cpu_usage"}, {"pollInterval", "10s"}});
    // "greater_than" compares numerically, so the text "80" is a threshold.
    auto check = flow.addNode(NodeTypeID::conditionCompare, 400, 200,
                              {{"field", "cpuUsage"}, {"operator", "greater_than"}, {"value", "80"}});
    auto alert = flow.addNode(NodeTypeID::actionNotification, 700, 150,
                              {{"title", "High CPU Alert"}, {"body", "CPU usage is at {{cpuUsage}}%"}});
    flow.connect(monitor, QStringLiteral("outlet_output"), check);
    flow.connect(check, QStringLiteral("outlet_yes"), alert);
    return flow.take();
}
