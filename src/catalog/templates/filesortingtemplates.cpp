#include "catalog/nodetypeids.h"
#include "catalog/templates/templatebuilders.h"
#include "catalog/templates/templateflow.h"

std::unique_ptr<Workflow> buildFileOrganizer()
{
    TemplateFlow flow(QStringLiteral("File Organizer"));
    auto watch = flow.addNode(NodeTypeID::triggerDirectoryChanged, 100, 200,
                              {{"watchPath", "~/Downloads"}, {"eventTypes", "created"}});
    auto check = flow.addNode(NodeTypeID::conditionCompare, 400, 200,
                              {{"field", "fileName"}, {"operator", "ends_with"}, {"value", ".pdf"}});
    auto move = flow.addNode(NodeTypeID::actionMoveFile, 700, 150,
                             {{"destination", "~/Documents/PDFs/{{fileName}}"}, {"createDirectories", true}});
    flow.connect(watch, QStringLiteral("outlet_output"), check);
    flow.connect(check, QStringLiteral("outlet_yes"), move);
    return flow.take();
}

std::unique_ptr<Workflow> buildUnzipAndTrash()
{
    TemplateFlow flow(QStringLiteral("Unzip Downloads, Trash the Zip"));
    auto watch = flow.addNode(NodeTypeID::triggerDirectoryChanged, 100, 200,
                              {{"watchPath", "~/Downloads"}, {"eventTypes", "created"}});
    auto check = flow.addNode(NodeTypeID::conditionCompare, 400, 200,
                              {{"field", "fileName"}, {"operator", "ends_with"}, {"value", ".zip"}});
    // The path reaches the script only through the environment; a failed
    // unzip fails the node, so the archive is trashed only after success.
    auto unzip = flow.addNode(
        NodeTypeID::actionScript, 700, 150,
        {{"script", "cd \"$(dirname \"$PAYLOAD_filePath\")\" && /usr/bin/unzip -o -q \"$PAYLOAD_filePath\""}});
    // With no path of its own, Move to Trash takes the payload's filePath.
    auto trash = flow.addNode(NodeTypeID::actionMoveTrash, 1000, 150);
    flow.connect(watch, QStringLiteral("outlet_output"), check);
    flow.connect(check, QStringLiteral("outlet_yes"), unzip);
    flow.connect(unzip, QStringLiteral("outlet_output"), trash);
    return flow.take();
}
