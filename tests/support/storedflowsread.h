#pragma once

#include "store/workflowstore.h"
#include "ui/common/sharedflowlist.h"

#include <memory>

// What a shared flow list reads in a test, as the root has it read: every
// flow the store holds, or why the load failed. This one reads through a
// store that outlives the list's reads.
inline SharedFlowList::Read storedFlowsRead(WorkflowStore& store)
{
    return [&store]() -> std::expected<QList<WorkflowSnapshot>, QString> {
        auto flows = store.loadAllSnapshots();
        if (!flows)
            return std::unexpected(flows.error().errorDescription());
        return std::move(*flows);
    };
}

// The same read, holding the store for as long as the read is kept.
inline SharedFlowList::Read storedFlowsRead(std::shared_ptr<WorkflowStore> store)
{
    return [store, read = storedFlowsRead(*store)] { return read(); };
}
