// One thread's wake-up flag on a futex word, for threads that sleep until work is handed to them:
// signal() is one store plus one futex wake; wait() returns without a system call when the flag
// is already set. No mutex, no condition variable. The owner re-arms it with reset() before it
// announces that it is going to sleep.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace ns {

class WakeSignal {
 public:
  void reset() { word_.store(0, std::memory_order_relaxed); }

  void signal() {
    word_.store(1, std::memory_order_release);
    futex(FUTEX_WAKE_PRIVATE, 1);
  }

  void wait() {
    // The kernel sleeps only while the word is still 0: a signal in between is never lost.
    while (word_.load(std::memory_order_acquire) == 0) futex(FUTEX_WAIT_PRIVATE, 0);
  }

 private:
  void futex(int op, int value) {
    ::syscall(SYS_futex, reinterpret_cast<std::int32_t*>(&word_), op, value, nullptr, nullptr, 0);
  }

  static_assert(sizeof(std::atomic<std::int32_t>) == sizeof(std::int32_t));
  std::atomic<std::int32_t> word_{0};
};

}  // namespace ns
