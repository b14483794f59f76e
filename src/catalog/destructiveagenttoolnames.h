#pragma once

#include <QSet>
#include <QString>

// The agent tools that can change files, run scripts or write to Notes and
// Reminders. The agent node switches a tool on with the boolean true under
// the configuration key "tool_" followed by the tool's name. Built once,
// thread-safely, and read-only afterwards.
const QSet<QString>& destructiveAgentToolNames();
