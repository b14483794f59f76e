#include "catalog/templates/flowtemplate.h"

#include "catalog/templates/templatebuilders.h"
#include "model/workflow.h"

namespace {

using Category = FlowTemplateCategory;

QList<FlowTemplate> makeBuiltInTemplates()
{
    const auto entry = [](const char* id, const char* name, Category category, const char* icon,
                          const char* description, QStringList steps, FlowTemplate::Builder builder) {
        return FlowTemplate{QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(description),
                            category,              QString::fromUtf8(icon), std::move(steps),
                            builder};
    };

    return {
        entry("file-backup-notifier", "File Backup Notifier", Category::Files, "doc.badge.arrow.up",
              "Get notified when files change in a watched directory. Great for monitoring important folders.",
              {"Watch a directory for file changes", "Send a notification with the changed file name"},
              buildFileBackupNotifier),
        entry("download-organizer", "Download Organizer", Category::Files, "arrow.down.doc",
              "Automatically organize downloaded files by running a script when new files appear in your "
              "Downloads folder.",
              {"Watch Downloads folder for new files", "Check if file matches criteria", "Run organization script"},
              buildDownloadOrganizer),
        entry("scheduled-reminder", "Scheduled Reminder", Category::Productivity, "bell.badge",
              "Set up recurring reminders that appear as desktop notifications on a schedule.",
              {"Trigger on a time schedule", "Show a reminder notification"}, buildScheduledReminder),
        entry("app-launch-logger", "App Launch Logger", Category::Productivity, "app.badge.checkmark",
              "Log when specific applications are launched. Useful for tracking app usage patterns.",
              {"Detect when an app launches", "Log the app name and timestamp"}, buildAppLaunchLogger),
        entry("ai-file-summarizer", "AI File Summarizer", Category::Ai, "doc.text.magnifyingglass",
              "Automatically summarize files when they change using a local LLM, then notify you with the summary.",
              {"Watch for file changes", "Summarize file contents with AI", "Send notification with summary"},
              buildAIFileSummarizer),
        entry("smart-classifier", "Smart Classifier", Category::Ai, "tag.fill",
              "Use AI to classify incoming data and route it based on the classification result.",
              {"Watch for file changes", "Classify content with AI", "Route based on classification",
               "Notify on match"},
              buildSmartClassifier),
        entry("build-watcher", "Build Watcher", Category::Developer, "hammer.fill",
              "Watch source files and run a build script when they change. Get notified on build failures.",
              {"Watch source files for changes", "Run build script", "Check exit code for failure",
               "Notify on build failure"},
              buildBuildWatcher),
        entry("api-health-check", "API Health Check", Category::Developer, "heart.text.square",
              "Periodically check an API endpoint and get notified if it returns an error status.",
              {"Run on a schedule", "Make API health check request", "Check response status", "Notify on failure"},
              buildAPIHealthCheck),
        entry("hourly-system-log", "Hourly System Log", Category::System, "desktopcomputer",
              "Run a system info script every hour (uptime, free disk space, memory use) and log the output for "
              "monitoring.",
              {"Trigger every hour", "Run system info script", "Log the output"}, buildHourlySystemLog),
        entry("file-organizer", "File Organizer", Category::Files, "folder.badge.gearshape",
              "Automatically sort files by extension when they appear in a watched folder. Routes files to "
              "different destinations based on type.",
              {"Watch a folder for new files", "Check file extension", "Move matching files to a destination folder"},
              buildFileOrganizer),
        entry("ai-text-summarizer", "AI Text Summarizer", Category::Ai, "text.magnifyingglass",
              "Fetch content from an API on a schedule, summarize it with AI, and get a notification with the key "
              "points.",
              {"Trigger on a schedule", "Fetch content from an API", "Summarize with AI",
               "Send notification with summary"},
              buildAITextSummarizer),
        entry("clipboard-logger", "Clipboard Logger", Category::Productivity, "doc.on.clipboard.fill",
              "Log every clipboard copy to a file with timestamps. Useful for tracking copied text throughout the "
              "day.",
              {"Detect clipboard changes", "Format the entry with a template", "Append to a log file"},
              buildClipboardLogger),
        entry("system-health-monitor", "System Health Monitor", Category::System,
              "gauge.with.dots.needle.67percent",
              "Continuously monitor CPU usage and get an alert when it exceeds a threshold. Helps catch runaway "
              "processes.",
              {"Stream CPU usage metrics", "Check if usage exceeds 80%", "Send an alert notification"},
              buildSystemHealthMonitor),
        entry("webhook-handler", "Webhook Handler", Category::Developer, "arrow.left.arrow.right",
              "Receive incoming webhook requests, process them with AI, and forward the result to another API "
              "endpoint.",
              {"Listen for incoming webhook requests", "Process the request body with AI",
               "Forward the result to an API"},
              buildWebhookHandler),
        entry("hazel-unzip-and-trash", "Unzip Downloads, Trash the Zip", Category::Files, "archivebox",
              "When a .zip lands in Downloads, expand it in place and move the original archive to the Trash.",
              {"Watch ~/Downloads for new files", "Skip files that aren't .zip", "Run unzip in place",
               "Move the .zip to Trash"},
              buildUnzipAndTrash),
        entry("hazel-install-dmg", "Install Apps from DMGs, Trash the DMG", Category::Files,
              "externaldrive.badge.checkmark",
              ".dmg disk images are a macOS format that cannot be opened on Linux: when one lands in Downloads, "
              "the run stops with a message saying so and the image stays where it is.",
              {"Watch ~/Downloads for new files", "Skip files that aren't .dmg",
               "Report that the .dmg cannot be opened on Linux", "Move the .dmg to Trash once a script installs it"},
              buildInstallDMG),
        entry("hazel-images-to-photos", "Auto-Import Images into Photos", Category::Files,
              "photo.on.rectangle.angled",
              "Watch a folder for new images and move each into your photo library folder (~/Pictures), never over "
              "a photo already there.",
              {"Watch a designated images folder", "Run a script that moves the file into the photo library folder"},
              buildImagesToPhotos),
        entry("hazel-txt-to-obsidian", "Forward Notes to Obsidian (.txt \u2192 .md)", Category::Productivity,
              "doc.text.fill",
              "Watch a Dropbox folder for inbound .txt files, rename them to .md, and move them into your Obsidian "
              "vault.",
              {"Watch a Dropbox inbox folder", "Skip files that aren't .txt",
               "Rename to .md and move into the Obsidian vault"},
              buildTxtToObsidian),
        entry("hazel-sort-documents-by-ext", "Sort Documents by Extension", Category::Files,
              "folder.badge.gearshape",
              "Sort PDFs out of a watched folder into a dedicated PDFs subfolder. Duplicate this template for "
              "additional file types.",
              {"Watch ~/Documents for new files", "Match the file's extension", "Move into a per-type subfolder"},
              buildSortDocumentsByExtension),
        entry("hazel-archive-old-screenshots", "Archive Old Screenshots", Category::System, "tray.full",
              "Every day, sweep screenshots older than three days off the Desktop into an archive folder.",
              {"Run on a daily schedule", "Run a find/mv shell script"}, buildArchiveOldScreenshots),
        entry("hazel-color-code-unused-apps", "Color-Code Unused Apps (advanced)", Category::System, "tag.circle",
              "Once a week, mark applications whose launcher hasn't been opened in 90+ days with the \"important\" "
              "emblem that file managers show. Uses gio and the desktop's file metadata (GVfs).",
              {"Run weekly", "Read each launcher's last use and add the emblem with gio"}, buildColorCodeUnusedApps),
        entry("hazel-clean-desktop", "Keep the Desktop Clean", Category::Files, "macwindow.on.rectangle",
              "Move stray files (not symbolic links or .desktop launchers) off the Desktop into a holding folder, so "
              "the Desktop only shows what you put there intentionally.",
              {"Watch ~/Desktop for new files", "Skip symbolic links and .desktop launchers",
               "Move into a holding folder"},
              buildCleanDesktop),
    };
}

} // namespace

const QList<FlowTemplate>& FlowTemplate::builtIn()
{
    // A function-local static is initialised exactly once, also when threads
    // race for the first read.
    static const QList<FlowTemplate> templates = makeBuiltInTemplates();
    return templates;
}
