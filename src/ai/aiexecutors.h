#pragma once

class NodeExecutorRegistry;

// Registers the executors of the AI nodes ("ai.prompt"), each reaching the
// user's providers through the application's provider manager.
void registerAIExecutors(NodeExecutorRegistry& registry);
