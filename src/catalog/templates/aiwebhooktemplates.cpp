#include "catalog/nodetypeids.h"
#include "catalog/templates/templatebuilders.h"
#include "catalog/templates/templateflow.h"

// Both flows lie on one row, 300 points apart. The example host is a
// placeholder that the user replaces in the request node's URL.

std::unique_ptr<Workflow> buildAITextSummarizer()
{
    TemplateFlow flow(QStringLiteral("AI Text Summarizer"));
    auto schedule = flow.addNode(NodeTypeID::triggerSchedule, 100, 200, {{"interval", "1h"}});
    auto fetch = flow.addNode(NodeTypeID::actionApiRequest, 400, 200,
                              {{"method", "GET"}, {"url", "https://api.example.com/content"}});
    auto summarize = flow.addNode(
        NodeTypeID::aiPrompt, 700, 200,
        {{"prompt", "Summarize the following content in 2-3 bullet points:\n\n{{responseBody}}"}});
    auto notify = flow.addNode(NodeTypeID::actionNotification, 1000, 200,
                               {{"title", "Content Summary"}, {"body", "{{result}}"}});
    flow.connect(schedule, QStringLiteral("outlet_output"), fetch);
    flow.connect(fetch, QStringLiteral("outlet_response"), summarize);
    flow.connect(summarize, QStringLiteral("outlet_result"), notify);
    return flow.take();
}

std::unique_ptr<Workflow> buildWebhookHandler()
{
    TemplateFlow flow(QStringLiteral("Webhook Handler"));
    // The node gets a fresh secret when it is added.
    auto webhook = flow.addNode(NodeTypeID::triggerWebhook, 100, 200,
                                {{"path", "/incoming"}, {"method", "POST"}});
    // Placeholders are filled without escaping, so model text spliced into a
    // JSON string can break the request body. An output schema makes the
    // answer a JSON object, which the placeholder writes as JSON text.
    auto process = flow.addNode(
        NodeTypeID::aiPrompt, 400, 200,
        {{"prompt", "Extract the key information from this webhook payload and format it as a concise JSON "
                    "summary:\n\n{{body}}"},
         {"outputSchema", "{\"type\": \"object\"}"}});
    auto forward = flow.addNode(NodeTypeID::actionApiRequest, 700, 200,
                                {{"method", "POST"},
                                 {"url", "https://api.example.com/processed"},
                                 {"body", "{\"summary\": {{result}}}"}});
    flow.connect(webhook, QStringLiteral("outlet_output"), process);
    flow.connect(process, QStringLiteral("outlet_result"), forward);
    return flow.take();
}
