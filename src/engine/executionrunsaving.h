#pragma once

#include "engine/executionrun.h"

#include <QString>

#include <expected>

// What the engine's callers need to keep a finished run: the execution store
// implements it, tests pass a small recorder. The engine library sits below
// the store, so it knows the store only through this.
class ExecutionRunSaving {
public:
    virtual ~ExecutionRunSaving() = default;
    // Saves `run`; the error is a readable description of what failed.
    [[nodiscard]] virtual std::expected<void, QString> saveRun(const ExecutionRun& run) = 0;
};
