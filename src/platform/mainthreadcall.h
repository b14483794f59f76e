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

// Queues `work` to run on the application's main thread, after everything
// queued before it, and returns at once: the hop every worker uses to hand a
// result to the main thread, which nobody waits for. The work crosses threads
// in a queue guarded by a lock of ours rather than inside a posted event (Qt's
// own queue of posted events is guarded where ThreadSanitizer cannot see), so
// the hand-over is visible to it. Dropped (destroyed unrun, on the main
// thread) when no application exists or it goes first. Work that must not
// outlive an object checks a QPointer to it.
void postToMainThread(std::function<void()> work);
