#pragma once

#include <functional>
#include <stop_token>

// Runs `work` on the application's main thread and waits until it has run.
// On the main thread itself it runs at once. Returns false, without running
// `work`, when no application object exists or when `stop` is requested
// before the main thread took the call up; once `work` has started the wait
// lasts until it returns. The caller holds no lock the main thread could need
// (a worker of the run pool wraps the call in WorkerPool::blocking()).
bool runOnMainThread(const std::function<void()>& work, std::stop_token stop = {});
