#include "ui/canvas/cardsize.h"

#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "model/workflownode.h"
#include "ui/canvas/cardsummary.h"
#include "ui/canvas/viewerbodies.h"
#include "ui/editor/canvasviewmodel.h"

QSizeF measuredCardSize(const WorkflowNode& node, const NodeTypeRegistry& types)
{
    const std::optional<NodeTypeDefinition> definition = types.definition(node.typeID());
    if (!definition)
        return defaultNodeSize(node, types);
    if (definition->id == NodeTypeID::utilityTimeSeriesViewer)
        return ViewerBodies::viewerNodeSize(node, ViewerBodies::chartDefaultWidth, ViewerBodies::chartDefaultHeight);
    if (definition->id == NodeTypeID::utilityLogViewer || definition->id == NodeTypeID::utilityFileLogViewer)
        return ViewerBodies::viewerNodeSize(node, ViewerBodies::logDefaultWidth, ViewerBodies::logDefaultHeight);
    if (definition->id == NodeTypeID::note)
        return ViewerBodies::noteNodeSize(node);
    // A run note's width does not change the card's height.
    const StandardCardLayout layout = StandardCardLayout::compute(
        node, *definition, definition->category == NodeCategory::Condition, false, [](const QString&) { return 0.0; });
    return QSizeF(StandardCardLayout::width, layout.height);
}
