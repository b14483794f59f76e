#include "catalog/nodetypeids.h"
#include "catalog/templates/templatebuilders.h"
#include "catalog/templates/templateflow.h"

std::unique_ptr<Workflow> buildTxtToObsidian()
{
    TemplateFlow flow(QString::fromUtf8("Forward Notes to Obsidian (.txt \u2192 .md)"));
    auto watch = flow.addNode(NodeTypeID::triggerDirectoryChanged, 100, 200,
                              {{"watchPath", "~/Dropbox/IFTTT"}, {"eventTypes", "created"}});
    auto check = flow.addNode(NodeTypeID::conditionCompare, 400, 200,
                              {{"field", "fileName"}, {"operator", "ends_with"}, {"value", ".txt"}});
    // Move File always takes its source from the payload's filePath, so the
    // note must still be there when it runs: the script only works out the
    // new name, and the move renames and files the note in one step.
    auto rename = flow.addNode(NodeTypeID::actionScript, 700, 150,
                               {{"script", "NEW_NAME=\"${PAYLOAD_fileName%.txt}.md\"\n"
                                           "/bin/echo \"$NEW_NAME\""}});
    auto move = flow.addNode(NodeTypeID::actionMoveFile, 1000, 150,
                             {{"destination", "~/Documents/Obsidian/Inbox/{{output}}"}, {"createDirectories", true}});
    flow.connect(watch, QStringLiteral("outlet_output"), check);
    flow.connect(check, QStringLiteral("outlet_yes"), rename);
    flow.connect(rename, QStringLiteral("outlet_output"), move);
    return flow.take();
}

std::unique_ptr<Workflow> buildSortDocumentsByExtension()
{
    TemplateFlow flow(QStringLiteral("Sort Documents by Extension"));
    auto watch = flow.addNode(NodeTypeID::triggerDirectoryChanged, 100, 200,
                              {{"watchPath", "~/Documents"}, {"eventTypes", "created"}});
    auto check = flow.addNode(NodeTypeID::conditionCompare, 400, 200,
                              {{"field", "fileName"}, {"operator", "ends_with"}, {"value", ".pdf"}});
    // The destination lies inside the watched folder; a file already there
    // is left alone by the move.
    auto move = flow.addNode(NodeTypeID::actionMoveFile, 700, 150,
                             {{"destination", "~/Documents/PDFs/{{fileName}}"}, {"createDirectories", true}});
    flow.connect(watch, QStringLiteral("outlet_output"), check);
    flow.connect(check, QStringLiteral("outlet_yes"), move);
    return flow.take();
}
