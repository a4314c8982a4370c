// A counting semaphore with timed waits on the current clock (a manual clock times a wait out
// only when advanced past it). A handle: copies share one count, so work that outlives a timed-out
// wait can still signal safely.
#pragma once

#include <memory>

#include "platform/foundation/Clock.h"

namespace ns {

class DispatchSemaphore {
 public:
  explicit DispatchSemaphore(long value = 0);

  // Returns true when a waiting thread was woken.
  bool signal();
  void wait();
  // False when `timeout` passed on the clock before the count could be taken.
  bool wait(Duration timeout);
  bool waitUntil(TimePoint deadline);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace ns
