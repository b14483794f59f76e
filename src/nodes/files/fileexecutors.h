#pragma once

class NodeExecutorRegistry;

// Registers the executors of the file and document nodes, each built once
// with the application-wide self-event suppressor.
void registerFileExecutors(NodeExecutorRegistry& registry);
