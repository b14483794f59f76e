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
    auto tag = flow.addNode(
        NodeTypeID::actionScript, 450, 200,
        {{"script",
          "# Requires: brew install tag\n"
          "CUTOFF=$(/bin/date -v-90d +%s)\n"
          "for APP in /Applications/*.app; do\n"
          "  USED_TS=$(/usr/bin/mdls -name kMDItemLastUsedDate -raw \"$APP\" 2>/dev/null)\n"
          "  if [ \"$USED_TS\" = \"(null)\" ]; then continue; fi\n"
          "  USED_EPOCH=$(/bin/date -j -f \"%Y-%m-%d %H:%M:%S +0000\" \"$USED_TS\" +%s 2>/dev/null)\n"
          "  if [ -n \"$USED_EPOCH\" ] && [ \"$USED_EPOCH\" -lt \"$CUTOFF\" ]; then\n"
          "    /opt/homebrew/bin/tag --add Red \"$APP\" 2>/dev/null || /usr/local/bin/tag --add Red \"$APP\" "
          "2>/dev/null\n"
          "  fi\n"
          "done"}});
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
    auto kind = flow.addNode(
        NodeTypeID::actionScript, 400, 200,
        {{"script", "# Echo \"skip\" if the path is an alias, \"move\" otherwise.\n"
                    "IS_ALIAS=$(/usr/bin/mdls -name kMDItemKind -raw \"$PAYLOAD_filePath\" 2>/dev/null | "
                    "/usr/bin/grep -i alias)\n"
                    "if [ -n \"$IS_ALIAS\" ]; then /bin/echo \"skip\"; else /bin/echo \"move\"; fi"}});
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
