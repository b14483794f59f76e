#include "catalog/nodetypeids.h"
#include "catalog/templates/templatebuilders.h"
#include "catalog/templates/templateflow.h"

// Small left-to-right pipelines with the trigger at (100, 200).

std::unique_ptr<Workflow> buildFileBackupNotifier()
{
    TemplateFlow flow(QStringLiteral("File Backup Notifier"));
    // The user picks the file; the file trigger reports it as filePath and the
    // kind of change as changeType.
    auto watch = flow.addNode(NodeTypeID::triggerFileChanged, 100, 200);
    auto notify = flow.addNode(NodeTypeID::actionNotification, 450, 200,
                               {{"title", "File Changed"}, {"body", "{{filePath}} was {{changeType}}"}});
    flow.connect(watch, QStringLiteral("outlet_output"), notify);
    return flow.take();
}

std::unique_ptr<Workflow> buildDownloadOrganizer()
{
    TemplateFlow flow(QStringLiteral("Download Organizer"));
    auto watch = flow.addNode(NodeTypeID::triggerFileChanged, 100, 200,
                              {{"watchPath", "~/Downloads"}, {"eventTypes", "created"}});
    // A condition field is a plain variable path: no "payload." prefix.
    auto check = flow.addNode(NodeTypeID::conditionCompare, 400, 200,
                              {{"field", "filePath"}, {"operator", "is_not_empty"}});
    // The script sees payload keys as PAYLOAD_<key> variables, key unchanged.
    auto organize = flow.addNode(NodeTypeID::actionScript, 700, 150,
                                 {{"script", "echo \"Organizing: $PAYLOAD_filePath\""}});
    flow.connect(watch, QStringLiteral("outlet_output"), check);
    flow.connect(check, QStringLiteral("outlet_yes"), organize);
    return flow.take();
}

std::unique_ptr<Workflow> buildScheduledReminder()
{
    TemplateFlow flow(QStringLiteral("Scheduled Reminder"));
    auto schedule = flow.addNode(NodeTypeID::triggerSchedule, 100, 200, {{"interval", "1h"}});
    auto remind = flow.addNode(NodeTypeID::actionNotification, 450, 200,
                               {{"title", "Reminder"}, {"body", "Time for your scheduled check-in!"}});
    flow.connect(schedule, QStringLiteral("outlet_output"), remind);
    return flow.take();
}

std::unique_ptr<Workflow> buildAppLaunchLogger()
{
    TemplateFlow flow(QStringLiteral("App Launch Logger"));
    auto app = flow.addNode(NodeTypeID::triggerAppEvent, 100, 200, {{"event", "launch"}});
    // The Log type declares no fields; the label is kept with the node as a
    // note for the user.
    auto log = flow.addNode(NodeTypeID::utilityLog, 450, 200, {{"label", "App Launch"}});
    flow.connect(app, QStringLiteral("outlet_output"), log);
    return flow.take();
}

std::unique_ptr<Workflow> buildAIFileSummarizer()
{
    TemplateFlow flow(QStringLiteral("AI File Summarizer"));
    auto watch = flow.addNode(NodeTypeID::triggerFileChanged, 100, 200);
    auto summarize = flow.addNode(NodeTypeID::aiPrompt, 400, 200,
                                  {{"prompt", "Summarize the following text in under 50 words:\n\n{{payload}}"}});
    auto notify = flow.addNode(NodeTypeID::actionNotification, 700, 200,
                               {{"title", "File Summary"}, {"body", "{{result}}"}});
    flow.connect(watch, QStringLiteral("outlet_output"), summarize);
    flow.connect(summarize, QStringLiteral("outlet_result"), notify);
    return flow.take();
}
