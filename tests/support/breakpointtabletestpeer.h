#pragma once

#include "engine/breakpointtable.h"

#include <chrono>
#include <mutex>

// What tests need to see of a breakpoint table beyond its public face.
class BreakpointTableTestPeer {
public:
    // Blocks until at least `count` waits are open on `table`, or `limit` has
    // passed; false then, so a broken test fails instead of hanging.
    static bool waitForWaiters(const BreakpointTable& table, int count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(table.m_mutex);
        return table.m_changed.wait_for(lock, limit, [&] {
            int open = 0;
            for (const auto& waiter : table.m_waiters)
                open += waiter->woken ? 0 : 1;
            return open >= count;
        });
    }
};
