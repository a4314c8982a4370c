// Pausing and resuming timers, and a repeating block timer that keeps only its block (never the
// object that made it), so an owner can hold the timer strongly without a cycle.
#pragma once

#include <functional>
#include <memory>

#include "platform/foundation/Timer.h"

namespace TQAddition {

using TimerBlock = std::function<void(const ns::TimerPtr& timer)>;

// Each does nothing on a null or invalidated timer.
void pause(const ns::TimerPtr& timer);   // fire date: distant future
void resume(const ns::TimerPtr& timer);  // fire date: now
void resumeWithTimeInterval(const ns::TimerPtr& timer, double seconds);  // fire date: now + seconds

// Scheduled on the current run loop; each firing hands the timer to `timeFired`, which calls a
// copy of the block kept by the timer alone.
ns::TimerPtr qe_scheduledTimerWithTimeInterval(double seconds, bool repeats, TimerBlock block);
void timeFired(const ns::TimerPtr& timer, const TimerBlock& block);

}  // namespace TQAddition
