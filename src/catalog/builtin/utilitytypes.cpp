// Utility node types that help while a flow is built and watched: a
// breakpoint, a sticky note, three canvas viewers, a timeline log and a named
// stopwatch.

#include "catalog/builtin/builtingroups.h"
#include "catalog/builtin/definitionhelpers.h"
#include "catalog/nodetypeids.h"

namespace {

using Field = CatalogField;
using Type = ConfigFieldType;

NodeTypeDefinition utilityType(const QString& id, const QString& name, const QString& icon,
                               const QString& description)
{
    return catalogType(id, NodeCategory::Utility, name, icon, description, {catalogInputInlet(), catalogOutputOutlet()});
}

PortDefinition passThroughOutlet()
{
    // The hyphen stays in the id: it is made from the label "Pass-through".
    return catalogOutlet("outlet_pass-through", "Pass-through", PortDataType::Any);
}

NodeTypeDefinition breakpoint()
{
    // An "action." id filed under the utilities.
    NodeTypeDefinition type = utilityType(NodeTypeID::actionBreakpoint, "Breakpoint", "pause.circle",
                                          "Pause execution until manually resumed");
    type.configSchema = {
        Field("label", "Label", Type::Text).placeholder("Optional note"),
    };
    return type;
}

NodeTypeDefinition note()
{
    NodeTypeDefinition type =
        utilityType(NodeTypeID::note, "Note", "note.text", "A sticky note for annotations on the canvas");
    // No ports: nothing connects to a note.
    type.ports = {};
    type.configSchema = {
        Field("text", "Note", Type::TextArea).placeholder("Type your note here..."),
    };
    return type;
}

NodeTypeDefinition jsonViewer()
{
    NodeTypeDefinition type =
        utilityType(NodeTypeID::utilityLogViewer, "JSON Viewer", "terminal",
                    "Displays the incoming payload as a collapsible JSON tree on the canvas, then passes that payload "
                    "through unchanged on its Output port — wire downstream nodes to Output to keep building.");
    type.passthroughOutletID = QStringLiteral("outlet_output");
    return type;
}

NodeTypeDefinition fileLogViewer()
{
    NodeTypeDefinition type = utilityType(NodeTypeID::utilityFileLogViewer, "File Log", "doc.text.magnifyingglass",
                                          "Displays log file contents in a terminal-style viewer on the canvas");
    // An inlet only: a flow ends here.
    type.ports = {catalogInputInlet()};
    type.configSchema = {
        Field("filePath", "File Path", Type::Text).placeholder("Leave empty to read from upstream logFile"),
        Field("maxLines", "Max Lines", Type::Number).defaultValue(50.0),
    };
    return type;
}

NodeTypeDefinition timeSeriesViewer()
{
    NodeTypeDefinition type =
        utilityType(NodeTypeID::utilityTimeSeriesViewer, "Time Series", "chart.xyaxis.line",
                    "Displays streaming numeric data as a live line chart on the canvas, then passes the payload "
                    "through unchanged on its Pass-through port — wire downstream nodes to it to keep building.");
    type.ports = {catalogInputInlet(), passThroughOutlet()};
    type.passthroughOutletID = QStringLiteral("outlet_pass-through");
    type.configSchema = {
        Field("valueKey", "Value Key", Type::VariablePicker).placeholder("value"),
        Field("maxPoints", "Max Points", Type::Number).defaultValue(100.0),
        Field("yMin", "Y Min", Type::Number).defaultValue(0.0),
        Field("yMax", "Y Max", Type::Number).defaultValue(100.0),
        Field("autoRange", "Auto Range", Type::Boolean).defaultValue(true),
    };
    return type;
}

NodeTypeDefinition timelineLog()
{
    NodeTypeDefinition type =
        utilityType(NodeTypeID::utilityLog, "Log", "doc.plaintext", "Log payload to execution timeline");
    // Same outlet as the time-series viewer, but not named as the disabled
    // node's pass-through.
    type.ports = {catalogInputInlet(), passThroughOutlet()};
    return type;
}

NodeTypeDefinition timer()
{
    NodeTypeDefinition type = utilityType(NodeTypeID::utilityTimer, "Timer", "stopwatch",
                                          "Start or stop a named timer to measure segment duration");
    type.configSchema = {
        Field("mode", "Mode", Type::Dropdown).defaultValue("start").options({{"start", "Start"}, {"stop", "Stop"}}),
        Field("timerName", "Timer Name", Type::Text)
            .defaultValue("Timer 1")
            .placeholder("Timer 1")
            .shownWhen("mode", "start"),
        Field("stopTimerName", "Stop Timer", Type::TimerPicker).shownWhen("mode", "stop"),
    };
    type.outputVariables = {
        catalogVariable("timerName", "Name of the timer"),
        catalogVariable("durationMs", "Elapsed time in milliseconds (stop mode)"),
        catalogVariable("durationFormatted", "Human-readable elapsed time (stop mode)"),
    };
    return type;
}

} // namespace

QList<NodeTypeDefinition> builtInUtilityTypes()
{
    return {breakpoint(), note(), jsonViewer(), fileLogViewer(), timeSeriesViewer(), timelineLog(), timer()};
}
