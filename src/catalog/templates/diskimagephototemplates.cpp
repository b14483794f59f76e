#include "catalog/nodetypeids.h"
#include "catalog/templates/templatebuilders.h"
#include "catalog/templates/templateflow.h"

std::unique_ptr<Workflow> buildInstallDMG()
{
    TemplateFlow flow(QStringLiteral("Install Apps from DMGs, Trash the DMG"));
    auto watch = flow.addNode(NodeTypeID::triggerDirectoryChanged, 100, 200,
                              {{"watchPath", "~/Downloads"}, {"eventTypes", "created"}});
    auto check = flow.addNode(NodeTypeID::conditionCompare, 400, 200,
                              {{"field", "fileName"}, {"operator", "ends_with"}, {"value", ".dmg"}});
    // An image that does not mount ends the script with a failure, so the
    // Move to Trash behind it never takes an image whose apps were not
    // installed.
    auto install = flow.addNode(
        NodeTypeID::actionScript, 700, 150,
        {{"script",
          "MOUNT=$(/usr/bin/hdiutil attach -nobrowse -noautoopen \"$PAYLOAD_filePath\" | tail -1 | awk '{print "
          "$NF}')\n"
          "if [ -n \"$MOUNT\" ]; then\n"
          "  /usr/bin/find \"$MOUNT\" -maxdepth 2 -name '*.app' -exec /bin/cp -R {} /Applications/ \\;\n"
          "  /usr/bin/hdiutil detach -quiet \"$MOUNT\"\n"
          "else\n"
          "  /bin/echo \"Could not mount $PAYLOAD_filePath\" >&2\n"
          "  exit 1\n"
          "fi"}});
    // With no path of its own, Move to Trash takes the payload's filePath.
    auto trash = flow.addNode(NodeTypeID::actionMoveTrash, 1000, 150);
    flow.connect(watch, QStringLiteral("outlet_output"), check);
    flow.connect(check, QStringLiteral("outlet_yes"), install);
    flow.connect(install, QStringLiteral("outlet_output"), trash);
    return flow.take();
}

std::unique_ptr<Workflow> buildImagesToPhotos()
{
    TemplateFlow flow(QStringLiteral("Auto-Import Images into Photos"));
    auto watch = flow.addNode(NodeTypeID::triggerDirectoryChanged, 100, 200,
                              {{"watchPath", "~/Pictures/Inbox"}, {"eventTypes", "created"}});
    // The path goes to the script runner as an argument of the run handler
    // and the here-document is quoted, so a file name can never become part
    // of the AppleScript text.
    auto photos = flow.addNode(NodeTypeID::actionScript, 450, 200,
                               {{"script", "/usr/bin/osascript - \"$PAYLOAD_filePath\" <<'APPLESCRIPT'\n"
                                           "on run argv\n"
                                           "  tell application \"Photos\"\n"
                                           "    import POSIX file (item 1 of argv)\n"
                                           "  end tell\n"
                                           "end run\n"
                                           "APPLESCRIPT"}});
    flow.connect(watch, QStringLiteral("outlet_output"), photos);
    return flow.take();
}
