#include "catalog/nodetypeids.h"
#include "catalog/templates/templatebuilders.h"
#include "catalog/templates/templateflow.h"

// Four-node flows that end in a condition and a notification raised 50
// points above the chain.

std::unique_ptr<Workflow> buildSmartClassifier()
{
    TemplateFlow flow(QStringLiteral("Smart Classifier"));
    auto watch = flow.addNode(NodeTypeID::triggerFileChanged, 100, 200);
    auto classify = flow.addNode(
        NodeTypeID::aiPrompt, 400, 200,
        {{"prompt", "Classify the following content into one of these categories: important, routine, spam.\n\n"
                    "Respond with only the category name.\n\nContent: {{payload}}"}});
    // The AI node's answer is the payload key "result"; condition fields are
    // plain variable paths without a "payload." prefix.
    auto check = flow.addNode(NodeTypeID::conditionCompare, 700, 200,
                              {{"field", "result"}, {"operator", "equals"}, {"value", "important"}});
    auto notify = flow.addNode(NodeTypeID::actionNotification, 1000, 150,
                               {{"title", "Important Item Detected"}, {"body", "{{result}}: {{filePath}}"}});
    flow.connect(watch, QStringLiteral("outlet_output"), classify);
    flow.connect(classify, QStringLiteral("outlet_result"), check);
    flow.connect(check, QStringLiteral("outlet_yes"), notify);
    return flow.take();
}

std::unique_ptr<Workflow> buildBuildWatcher()
{
    TemplateFlow flow(QStringLiteral("Build Watcher"));
    // The File Changed type declares no "recursive" field; the key is kept.
    auto watch = flow.addNode(NodeTypeID::triggerFileChanged, 100, 200, {{"recursive", true}});
    // A script that exits non-zero fails its node, so nothing downstream
    // would ever see a failed build, and a successful one always reports exit
    // code 0. The script therefore succeeds either way and prints the build
    // log only when the build failed; the condition asks for that text.
    auto build = flow.addNode(
        NodeTypeID::actionScript, 400, 200,
        {{"script", "OUTPUT=$(make build 2>&1) || printf 'Build exited with status %s\\n%s\\n' \"$?\" \"$OUTPUT\""}});
    auto check = flow.addNode(NodeTypeID::conditionCompare, 700, 200,
                              {{"field", "output"}, {"operator", "is_not_empty"}});
    auto notify = flow.addNode(NodeTypeID::actionNotification, 1000, 150,
                               {{"title", "Build Failed"}, {"body", "{{output}}"}});
    flow.connect(watch, QStringLiteral("outlet_output"), build);
    flow.connect(build, QStringLiteral("outlet_exit_code"), check);
    flow.connect(check, QStringLiteral("outlet_yes"), notify);
    return flow.take();
}

std::unique_ptr<Workflow> buildAPIHealthCheck()
{
    TemplateFlow flow(QStringLiteral("API Health Check"));
    auto schedule = flow.addNode(NodeTypeID::triggerSchedule, 100, 200, {{"interval", "5m"}});
    auto request = flow.addNode(NodeTypeID::actionApiRequest, 400, 200,
                                {{"method", "GET"}, {"url", "https://api.example.com/health"}});
    // The status code is a number, whose text is "200.0", so a text
    // comparison with "200" would alert on every poll; any status above the
    // 2xx range counts as unhealthy.
    auto check = flow.addNode(NodeTypeID::conditionCompare, 700, 200,
                              {{"field", "statusCode"}, {"operator", "greater_than"}, {"value", "299"}});
    auto notify = flow.addNode(NodeTypeID::actionNotification, 1000, 150,
                               {{"title", "API Health Alert"}, {"body", "API returned status {{statusCode}}"}});
    flow.connect(schedule, QStringLiteral("outlet_output"), request);
    flow.connect(request, QStringLiteral("outlet_status"), check);
    flow.connect(check, QStringLiteral("outlet_yes"), notify);
    return flow.take();
}
