#pragma once

class NodeExecutorRegistry;

// Registers the executors of the AI nodes ("ai.prompt"), each reaching the
// user's providers through the application's provider manager, their keys in
// the secret service and the process's HTTP client.
void registerAIExecutors(NodeExecutorRegistry& registry);
