#include "catalog/nodetypeids.h"
#include "catalog/templates/templatebuilders.h"
#include "catalog/templates/templateflow.h"

namespace {

// The schedule type offers nothing slower than hourly as a named interval
// and reads any unknown text as five minutes, so daily and weekly runs use
// its custom interval in seconds.
constexpr double kSecondsPerDay = 86400.0;
constexpr double kSecondsPerWeek = 7 * kSecondsPerDay;

} // namespace

std::unique_ptr<Workflow> buildArchiveOldScreenshots()
{
    TemplateFlow flow(QStringLiteral("Archive Old Screenshots"));
    auto schedule = flow.addNode(NodeTypeID::triggerSchedule, 100, 200,
                                 {{"interval", "custom"}, {"customSeconds", kSecondsPerDay}});
    auto sweep = flow.addNode(
        NodeTypeID::actionScript, 450, 200,
        {{"script", "/bin/mkdir -p ~/Documents/Screenshots-Archive\n"
                    "/usr/bin/find ~/Desktop -maxdepth 1 -name 'Screen Shot*' -mtime +3 -exec /bin/mv {} "
                    "~/Documents/Screenshots-Archive/ \\;\n"
                    "/usr/bin/find ~/Desktop -maxdepth 1 -name 'Screenshot*' -mtime +3 -exec /bin/mv {} "
                    "~/Documents/Screenshots-Archive/ \\;"}});
    flow.connect(schedule, QStringLiteral("outlet_output"), sweep);
    return flow.take();
}

std::unique_ptr<Workflow> buildColorCodeUnusedApps()
{
    TemplateFlow flow(QStringLiteral("Color-Code Unused Apps (advanced)"));
    auto schedule = flow.addNode(NodeTypeID::triggerSchedule, 100, 200,
                                 {{"interval", "custom"}, {"customSeconds", kSecondsPerWeek}});
    // An application's last use is its launcher's access time, and the mark
    // is a file-manager emblem kept in the desktop's file metadata through
    // gio. The run counts what it marked and fails when gio could not mark
    // an application, so it never reports work it did not do.
    auto tag = flow.addNode(
        NodeTypeID::actionScript, 450, 200,
        {{"script",
          "# Marks applications whose launcher was last opened over 90 days ago with the \"important\" emblem.\n"
          "CUTOFF=$(date -d '90 days ago' +%s)\n"
          "MARKED=0\n"
          "FAILED=0\n"
          "for APP in ~/.local/share/applications/*.desktop /usr/local/share/applications/*.desktop "
          "/usr/share/applications/*.desktop; do\n"
          "  [ -f \"$APP\" ] || continue\n"
          "  USED=$(stat -L -c %X -- \"$APP\") || continue\n"
          "  if [ \"$USED\" -lt \"$CUTOFF\" ]; then\n"
          "    if REASON=$(gio set -t stringv \"$APP\" metadata::emblems emblem-important 2>&1); then "
          "MARKED=$((MARKED + 1)); else FAILED=$((FAILED + 1)); LAST_ERROR=$REASON; fi\n"
          "  fi\n"
          "done\n"
          "if [ \"$MARKED\" -eq 1 ]; then NOUN=application; else NOUN=applications; fi\n"
          "echo \"Marked $MARKED $NOUN not opened for 90 days\"\n"
          "if [ \"$FAILED\" -eq 1 ]; then NOUN=application; else NOUN=applications; fi\n"
          "if [ \"$FAILED\" -gt 0 ]; then echo \"$FAILED $NOUN could not be marked: $LAST_ERROR\" >&2; "
          "exit 1; fi"}});
    flow.connect(schedule, QStringLiteral("outlet_output"), tag);
    return flow.take();
}

std::unique_ptr<Workflow> buildCleanDesktop()
{
    TemplateFlow flow(QStringLiteral("Keep the Desktop Clean"));
    // Only items placed directly on the Desktop are stray: the contents of
    // folders kept there stay where they are.
    auto watch = flow.addNode(NodeTypeID::triggerDirectoryChanged, 100, 200,
                              {{"watchPath", "~/Desktop"}, {"eventTypes", "created"}, {"recursive", false}});
    // What stands for an alias here: a symbolic link, or a .desktop
    // launcher, which file managers show as the application it starts.
    auto kind = flow.addNode(
        NodeTypeID::actionScript, 400, 200,
        {{"script", "# Echo \"skip\" for an alias (a symbolic link or a .desktop launcher), \"move\" otherwise.\n"
                    "case \"$PAYLOAD_filePath\" in\n"
                    "  *.desktop) echo \"skip\" ;;\n"
                    "  *) if [ -L \"$PAYLOAD_filePath\" ]; then echo \"skip\"; else echo \"move\"; fi ;;\n"
                    "esac"}});
    auto check = flow.addNode(NodeTypeID::conditionCompare, 700, 200,
                              {{"field", "output"}, {"operator", "equals"}, {"value", "move"}});
    // An item of the same name already held is kept: the newcomer gets a
    // free numbered name instead of replacing it.
    auto move = flow.addNode(
        NodeTypeID::actionMoveFile, 1000, 150,
        {{"destination", "~/Desktop-Holding/{{fileName}}"}, {"createDirectories", true}, {"overwrite", false}});
    flow.connect(watch, QStringLiteral("outlet_output"), kind);
    flow.connect(kind, QStringLiteral("outlet_output"), check);
    flow.connect(check, QStringLiteral("outlet_yes"), move);
    return flow.take();
}
