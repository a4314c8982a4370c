// One thread's wake-up flag on a futex word, for threads that sleep until work is handed to them:
// signal() is one atomic exchange, plus one futex wake only when the waiter really sleeps in the
// kernel; wait() returns without a system call when the signal came first. No mutex, no condition
// variable. The owner re-arms it with reset() before it announces that it is going to sleep.
// It does not spin: the thread it wakes often runs on the waker's core, which a spinning waiter
// would hold.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace ns {

class WakeSignal {
 public:
  void reset() { word_.store(kArmed, std::memory_order_relaxed); }

  void signal() {
    if (word_.exchange(kSignalled, std::memory_order_release) == kAsleep) {
      futex(FUTEX_WAKE_PRIVATE, 1);
    }
  }

  void wait() {
    std::int32_t expected = kArmed;
    if (!word_.compare_exchange_strong(expected, kAsleep, std::memory_order_acquire)) return;
    // The kernel sleeps only while the word still says asleep: a signal in between is never lost.
    while (word_.load(std::memory_order_acquire) != kSignalled) futex(FUTEX_WAIT_PRIVATE, kAsleep);
  }

 private:
  static constexpr std::int32_t kArmed = 0;
  static constexpr std::int32_t kSignalled = 1;
  static constexpr std::int32_t kAsleep = 2;
  void futex(int op, std::int32_t value) {
    ::syscall(SYS_futex, reinterpret_cast<std::int32_t*>(&word_), op, value, nullptr, nullptr, 0);
  }

  static_assert(sizeof(std::atomic<std::int32_t>) == sizeof(std::int32_t));
  std::atomic<std::int32_t> word_{kArmed};
};

}  // namespace ns
