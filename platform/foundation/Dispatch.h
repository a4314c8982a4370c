// Hops between threads: work onto the main run loop's FIFO (now, after a delay on the clock, or
// synchronously), and one-time initialisation. Queues, groups and semaphores have their own
// headers, included here for convenience.
#pragma once

#include <functional>
#include <mutex>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchGroup.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/DispatchSemaphore.h"

namespace ns {

// FIFO onto the main loop, from any thread.
void dispatchMain(std::function<void()> fn);
// Enqueues into the same FIFO once `delay` has passed on the clock: a zero delay runs one turn
// later, behind work already queued.
void dispatchMainAfter(Duration delay, std::function<void()> fn);
// Runs `fn` on the main thread and returns after it ran: inline when already on main, otherwise
// posted and waited for (the main thread must be running its loop). Exceptions reach the caller.
void dispatchSyncMain(const std::function<void()>& fn);
// For the process's exit, when nobody runs the main loop any more: every thread waiting in
// dispatchSyncMain for work that has not started returns without it, and later calls return at
// once. The queues' workers can then end and be joined.
void endSyncHopsToMain();

// Queues `fn` on `queue` after `delay` on the clock.
inline void dispatchAfter(Duration delay, const DispatchQueuePtr& queue, std::function<void()> fn) {
  if (queue) queue->after(delay, std::move(fn));
}

template <class Fn>
void dispatchOnce(std::once_flag& flag, Fn&& fn) {
  std::call_once(flag, std::forward<Fn>(fn));
}

}  // namespace ns
