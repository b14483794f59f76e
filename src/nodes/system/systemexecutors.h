#pragma once

#include <memory>

class NodeExecutorRegistry;
class UserPromptPresenting;

// Registers the executors of the script, API request, Notes, Reminders and
// Music nodes, and of the desktop's services: notifications, keep-awake and
// allow-sleep, user input, clipboard and opening addresses. The API request
// nodes of every run share one HTTP client made here, so they reuse each
// other's connections. Call on the main thread: the keep-awake timers live
// there. The user input node asks through `prompts`: the application's
// dialogs, or a fake in tests. Under `testRun` (the test flag, read at
// start) the user input node asks nobody and no address is opened.
void registerSystemExecutors(NodeExecutorRegistry& registry, std::shared_ptr<UserPromptPresenting> prompts,
                             bool testRun);
