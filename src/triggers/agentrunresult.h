#pragma once

#include "engine/executionrun.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

// The answer to an agent's request to run a flow.
struct AgentRunResult {
    // The run ended within the time-out, whatever its status.
    struct Completed {
        ExecutionRun run;
        bool operator==(const Completed&) const = default;
    };
    // The time-out came first; the run goes on and is stored under runID.
    struct Running {
        QUuid runID;
        bool operator==(const Running&) const = default;
    };
    // Refused, or no such flow: code "agent_blocked", "not_found" or "disabled".
    struct Error {
        QString code;
        QString message;
        bool operator==(const Error&) const = default;
    };
    // The flow is already running; runID names its stored running record when
    // one is found.
    struct Conflict {
        QString message;
        std::optional<QUuid> runID;
        bool operator==(const Conflict&) const = default;
    };

    std::variant<Completed, Running, Error, Conflict> value;

    bool operator==(const AgentRunResult&) const = default;

    const Completed* completed() const { return std::get_if<Completed>(&value); }
    const Running* running() const { return std::get_if<Running>(&value); }
    const Error* error() const { return std::get_if<Error>(&value); }
    const Conflict* conflict() const { return std::get_if<Conflict>(&value); }
};

// The run unchanged when it already has `id`, else a copy under `id`.
ExecutionRun runWithID(const ExecutionRun& run, const QUuid& id);
