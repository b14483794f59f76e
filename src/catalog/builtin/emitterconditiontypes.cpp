// The two emitters (which start a flow and keep sending readings) and the
// condition node that routes the payload to "Yes" or "No".

#include "catalog/builtin/builtingroups.h"
#include "catalog/builtin/definitionhelpers.h"
#include "catalog/nodetypeids.h"

namespace {

using Field = CatalogField;
using Type = ConfigFieldType;

// Both monitors offer the same sampling intervals.
Field pollIntervalField()
{
    return Field("pollInterval", "Interval", Type::Dropdown)
        .defaultValue("5s")
        .options({{"1s", "1 second"}, {"2s", "2 seconds"}, {"5s", "5 seconds"}, {"10s", "10 seconds"},
                  {"30s", "30 seconds"}, {"1m", "1 minute"}, {"5m", "5 minutes"}});
}

NodeTypeDefinition resourceMonitor()
{
    NodeTypeDefinition type;
    type.id = NodeTypeID::emitterResourceMonitor;
    type.category = NodeCategory::Emitter;
    type.name = "Resource Monitor";
    type.icon = "gauge.with.dots.needle.33percent";
    type.description = "Streams system resource metrics at a configurable interval";
    type.ports = {catalogOutputOutlet()};
    type.configSchema = {
        Field("metric", "Metric", Type::Dropdown)
            .defaultValue("cpu_usage")
            .options({{"cpu_usage", "CPU Usage"}, {"memory_usage", "Memory Usage"}, {"disk_space", "Disk Space"},
                      {"battery_level", "Battery Level"}}),
        pollIntervalField(),
        Field("diskPath", "Disk Path", Type::Text).defaultValue("/").placeholder("/").shownWhen("metric",
                                                                                              "disk_space"),
    };
    type.outputVariables = {
        catalogVariable("metric", "Metric type being streamed"),
        catalogVariable("cpuUsage", "CPU usage percentage (cpu_usage metric)"),
        catalogVariable("memoryUsage", "Memory usage percentage (memory_usage metric)"),
        catalogVariable("usedGB", "Used memory in GB (memory_usage metric)"),
        catalogVariable("totalGB", "Total memory/disk in GB"),
        catalogVariable("usedPercent", "Disk used percentage (disk_space metric)"),
        catalogVariable("freeGB", "Free disk space in GB (disk_space metric)"),
        catalogVariable("batteryLevel", "Battery level percentage (battery_level metric)"),
        catalogVariable("isCharging", "Whether battery is charging (battery_level metric)"),
        catalogVariable("timestamp", "ISO 8601 timestamp"),
    };
    return type;
}

NodeTypeDefinition processMonitor()
{
    NodeTypeDefinition type;
    type.id = NodeTypeID::emitterProcess;
    type.category = NodeCategory::Emitter;
    type.name = "Process Monitor";
    type.icon = "gearshape.2";
    type.description = "Streams CPU and memory usage for a specific application";
    type.ports = {catalogOutputOutlet()};
    type.configSchema = {
        Field("appName", "Application", Type::AppPicker).placeholder("Choose an app"),
        pollIntervalField(),
    };
    type.outputVariables = {
        catalogVariable("processName", "Name of the monitored process"),
        catalogVariable("pid", "Process ID"),
        catalogVariable("cpuUsage", "CPU usage percentage"),
        catalogVariable("memoryMB", "Memory usage in megabytes"),
        catalogVariable("isRunning", "Whether the process is currently running"),
        catalogVariable("timestamp", "ISO 8601 timestamp"),
    };
    return type;
}

NodeTypeDefinition condition()
{
    NodeTypeDefinition type;
    type.id = NodeTypeID::conditionCompare;
    type.category = NodeCategory::Condition;
    type.name = "Condition";
    type.icon = "arrow.triangle.branch";
    type.description = "Routes payload to Yes/No by comparing a payload field (picked from upstream variables) "
                       "against a value; value supports {{variable}} templates";
    type.ports = {
        catalogInputInlet(),
        catalogOutlet("outlet_yes", "Yes", PortDataType::Any, QColor::fromRgbF(0.3f, 0.85f, 0.4f, 1.0f)),
        catalogOutlet("outlet_no", "No", PortDataType::Any, QColor::fromRgbF(0.95f, 0.3f, 0.3f, 1.0f)),
    };
    // A disabled condition lets everything through on the "Yes" side.
    type.passthroughOutletID = QStringLiteral("outlet_yes");
    type.configSchema = {
        Field("field", "Field", Type::Text).placeholder("upstream variable key"),
        Field("operator", "Operator", Type::Dropdown)
            .defaultValue("equals")
            .options({{"equals", "Equals"}, {"not_equals", "Not Equals"}, {"contains", "Contains"},
                      {"starts_with", "Starts With"}, {"ends_with", "Ends With"},
                      {"greater_than", "Greater Than"}, {"less_than", "Less Than"},
                      {"matches_regex", "Matches Regex"}, {"is_empty", "Is Empty"},
                      {"is_not_empty", "Is Not Empty"}}),
        Field("value", "Value", Type::Text).placeholder("comparison value or {{variable}}"),
    };
    return type;
}

} // namespace

QList<NodeTypeDefinition> builtInEmitterAndConditionTypes()
{
    return {resourceMonitor(), processMonitor(), condition()};
}
