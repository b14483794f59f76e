#pragma once

#include <cstdint>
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
// queued before it (from any thread), and returns at once: the hop every
// worker uses to hand a result to the main thread, which nobody waits for.
// The work crosses threads in a queue guarded by a lock of ours, not in Qt's
// queue of posted events, whose hand-overs ThreadSanitizer cannot see; the
// main thread is woken by a bare posted event of normal priority (one wake
// however many items are queued before it runs), so the work runs ahead of
// repaints already scheduled, which are posted at low priority. A wake runs
// queued work for at most 8 ms (at least one item), then leaves the rest,
// still in order, to a wake of its own: a flood of hand-overs never holds
// input and drawing for longer. Work queued before an event loop runs waits
// for the first one (processEvents() included). Work posted when no application exists, or once it has begun to
// go, is destroyed unrun (work still queued then is destroyed on the main
// thread as the application goes). Work that must not outlive an object
// checks a QPointer to it.
void postToMainThread(std::function<void()> work);

// On the main thread: runs the work queued so far now, in order, as the next
// wake would, then the work that work queued in turn, round after round,
// until a round finds nothing queued or `rounds` rounds have run. For an
// owner that goes without a further turn of its event loop (the
// application's root as it quits) and must not drop what was handed over: a
// hand-over of several hops (a server's request to its trigger, the trigger
// to the coordinator) takes a round each. The bound keeps work that queues
// itself again for ever (or a worker that never stops posting) from holding
// the quit.
void runQueuedMainThreadWork(int rounds = 16);

// How many times the main thread has been woken for queued work since the
// process started (posts that found it already woken add nothing).
std::uint64_t mainThreadWakeCount();
