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
    // Nothing on this system opens these disk images, and the applications
    // inside them would not run here either. The script says so and fails, so
    // the run reports it and the Move to Trash behind it keeps the image. The
    // path is printed as an argument, never as part of the format.
    auto install = flow.addNode(
        NodeTypeID::actionScript, 700, 150,
        {{"script", "printf '%s was not installed: .dmg disk images are a macOS format that cannot be opened on "
                    "Linux. The file was left where it is.\\n' \"$PAYLOAD_filePath\" >&2\n"
                    "exit 1"}});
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
    // The photo library here is a folder of image files, by default the
    // Pictures folder that holds the inbox, so importing a file moves it out
    // of the inbox into that folder: under its own name or a free numbered
    // one, never over a photo already there. A file that already lies in the
    // library stays put, so a watch widened to the library cannot chase its
    // own moves. The name reaches the commands only as a quoted variable
    // after "--".
    auto photos = flow.addNode(
        NodeTypeID::actionScript, 450, 200,
        {{"script", "# The photo library is a folder: Pictures, unless the \"photoLibraryPath\" setting names "
                    "another.\n"
                    "LIBRARY=~/Pictures\n"
                    "if [ \"$(dirname -- \"$PAYLOAD_filePath\")\" -ef \"$LIBRARY\" ]; then printf '%s\\n' "
                    "\"$PAYLOAD_filePath\"; exit 0; fi\n"
                    "NAME=$(basename -- \"$PAYLOAD_filePath\")\n"
                    "STEM=${NAME%.*}\n"
                    "EXT=${NAME#\"$STEM\"}\n"
                    "TARGET=\"$LIBRARY/$NAME\"\n"
                    "N=2\n"
                    "while [ -e \"$TARGET\" ] || [ -L \"$TARGET\" ]; do TARGET=\"$LIBRARY/$STEM $N$EXT\"; "
                    "N=$((N + 1)); done\n"
                    "mv -n -- \"$PAYLOAD_filePath\" \"$TARGET\" || exit 1\n"
                    "if [ -e \"$PAYLOAD_filePath\" ] || [ -L \"$PAYLOAD_filePath\" ]; then printf 'Could not import "
                    "%s\\n' \"$PAYLOAD_filePath\" >&2; exit 1; fi\n"
                    "printf '%s\\n' \"$TARGET\""}});
    flow.connect(watch, QStringLiteral("outlet_output"), photos);
    return flow.take();
}
