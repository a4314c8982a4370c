// A one-shot or repeating timer on a run loop's clock. While scheduled it keeps itself and its
// block (and so whatever the block holds) alive; invalidate() releases both. Tolerance is kept
// but ignored. Not for work on other threads' queues (see DispatchQueue::after).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"

namespace ns {

class Timer : public Object {
 public:
  // Scheduled on the calling thread's run loop in the default mode, first firing after `interval`.
  static std::shared_ptr<Timer> scheduledTimer(Duration interval, bool repeats,
                                               std::function<void()> block);
  // Not scheduled yet: addToRunLoop() does that.
  static std::shared_ptr<Timer> timer(Duration interval, bool repeats,
                                      std::function<void()> block);

  std::string className() const override { return "NSTimer"; }

  // Schedules at the fire date (now + interval unless a fire date was set), to fire while the loop
  // runs in `mode`. Once only.
  void addToRunLoop(const std::shared_ptr<RunLoop>& loop,
                    const RunLoopMode& mode = RunLoopDefaultMode);
  // Fires now without changing the schedule; a one-shot timer is then invalidated.
  void fire();
  void invalidate();
  bool isValid() const;

  TimePoint fireDate() const;
  // Moves the next firing (a repeating timer then continues from there).
  void setFireDate(TimePoint fireDate);
  Duration timeInterval() const { return interval_; }
  Duration tolerance() const;
  void setTolerance(Duration tolerance);

  struct Private {};
  Timer(Private, Duration interval, bool repeats, std::function<void()> block);

 private:
  void fireFromLoop(std::uint64_t generation);
  void scheduleLocked(TimePoint at);

  mutable std::mutex mutex_;
  const Duration interval_;
  const bool repeats_;
  std::function<void()> block_;
  bool valid_ = true;
  std::weak_ptr<RunLoop> loop_;
  RunLoopMode mode_ = RunLoopDefaultMode;
  bool scheduled_ = false;
  RunLoop::TimerId entry_ = 0;
  std::uint64_t generation_ = 0;  // tells a stale loop entry from the current one
  TimePoint fireDate_{};
  bool fireDateSet_ = false;
  Duration tolerance_{};
};

using TimerPtr = std::shared_ptr<Timer>;

}  // namespace ns
