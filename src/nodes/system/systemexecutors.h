#pragma once

class NodeExecutorRegistry;

// Registers the executors of the script, API request, Notes, Reminders and
// Music nodes. The API request nodes of every run share one HTTP client made
// here, so they reuse each other's connections.
void registerSystemExecutors(NodeExecutorRegistry& registry);
