#include <chrono>

#include "platform/foundation/Clock.h"
#include "platformsdk/uikit/NSTimer+TQAddition.h"

namespace TQAddition {
namespace {

ns::Duration toDuration(double seconds) {
  return std::chrono::duration_cast<ns::Duration>(std::chrono::duration<double>(seconds));
}

bool usable(const ns::TimerPtr& timer) { return timer && timer->isValid(); }

}  // namespace

void pause(const ns::TimerPtr& timer) {
  if (usable(timer)) timer->setFireDate(ns::TimePoint::max());
}

void resume(const ns::TimerPtr& timer) {
  if (usable(timer)) timer->setFireDate(ns::Clock::current()->now());
}

void resumeWithTimeInterval(const ns::TimerPtr& timer, double seconds) {
  if (usable(timer)) timer->setFireDate(ns::Clock::current()->now() + toDuration(seconds));
}

ns::TimerPtr qe_scheduledTimerWithTimeInterval(double seconds, bool repeats, TimerBlock block) {
  // The timer's closure owns the block and refers to the timer weakly: a strong reference there
  // would keep an invalidated timer alive through its own block.
  auto holder = std::make_shared<std::weak_ptr<ns::Timer>>();
  auto timer =
      ns::Timer::scheduledTimer(toDuration(seconds), repeats, [holder, block = std::move(block)] {
        if (auto t = holder->lock()) timeFired(t, block);
      });
  *holder = timer;
  return timer;
}

void timeFired(const ns::TimerPtr& timer, const TimerBlock& block) {
  if (block) block(timer);
}

}  // namespace TQAddition
