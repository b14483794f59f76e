#pragma once

class NodeExecutorRegistry;

// Registers the executors of the logic and data nodes under their type ids:
// condition, for-each, while, template, set value, map keys, math, log,
// timer, delay, log to file and the log, file log and time series viewers
// (over the application's shared stores and self-event suppressor). Called once by the application's start-up, and by tests
// on registries of their own.
void registerLogicExecutors(NodeExecutorRegistry& registry);
