#pragma once

class AIProviderManager;
class NodeExecutorRegistry;

// Registers the executors of the AI nodes ("ai.prompt"), each reaching the
// user's providers through `providers` (none: no node finds a provider),
// their keys in the secret service and the process's HTTP client.
void registerAIExecutors(NodeExecutorRegistry& registry, const AIProviderManager* providers);
