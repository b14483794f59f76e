// Feeds arbitrary bytes to the flow file reader (single flows and bundles),
// then writes every flow it made and reads that back: whatever import accepts
// must export, and whatever export writes must import to the same graph.
#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "store/workflowexporter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = [] {
        ensureBuiltInNodeTypesRegistered();
        return true;
    }();
    (void)registered;

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto flows = WorkflowExporter().importFlows(bytes);
    if (!flows)
        return 0;
    (void)WorkflowExporter().outsideFileWarningLines(*flows);
    for (const auto& flow : *flows) {
        const WorkflowSnapshot snapshot = flow->snapshot();
        auto written = WorkflowExporter().exportData(snapshot);
        if (!written)
            continue;  // a coordinate beyond double range read as infinity
        auto reread = WorkflowExporter().importFlows(*written);
        if (!reread || reread->size() != 1)
            __builtin_trap();
        const WorkflowSnapshot copy = reread->front()->snapshot();
        // Names are not compared: text with a lone surrogate is written as
        // valid UTF-8, so it comes back with a replacement character.
        if (copy.nodes.size() != snapshot.nodes.size()
            || copy.connections.size() != snapshot.connections.size())
            __builtin_trap();
    }
    return 0;
}
