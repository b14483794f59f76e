#pragma once

#include "agent/agenttool.h"

#include <QString>

#include <exception>
#include <stop_token>

// Runs an agent tool as the agent would; a thrown refusal becomes the text
// "THROWN: " and its message, so one comparison checks either outcome.
inline QString runTool(const AgentTool& tool, const ToolArguments& arguments, std::stop_token stop = {})
{
    try {
        return tool.execute(arguments, stop);
    } catch (const std::exception& error) {
        return QStringLiteral("THROWN: ") + QString::fromUtf8(error.what());
    }
}
