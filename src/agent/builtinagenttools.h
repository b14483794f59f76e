#pragma once

#include "agent/agenttool.h"
#include "agent/webfetchtool.h"
#include "platform/required.h"
#include "platform/requiredshared.h"

#include <memory>

class AppleScriptRunner;
class WallClock;

// What the built-in tools are made with: the system's services in the
// application, stand-ins and loopback addresses in tests.
struct AgentToolEnvironment {
    // Runs the notes and reminders tools' scripts; the tools keep it.
    RequiredShared<const AppleScriptRunner> appleScript;
    WebToolAccess fetchAccess;
    WebToolAccess searchAccess;
    QString searchServiceRoot;
    // Paces the search retries.
    Required<const WallClock> clock;

    // The system's script runner, HTTP clients of the tools' own with cookies
    // in memory, the public search service and `clock`.
    static AgentToolEnvironment system(const WallClock& clock);
};

// The eight built-in tools, keyed by name.
AgentToolCatalog makeAgentTools(const AgentToolEnvironment& environment);

// The application's catalogue, made once (thread-safely) on first use over
// the system environment and the system clock, and never changed.
const AgentToolCatalog& builtInAgentTools();
