/*
 * Drives a callback with one run loop timer per frame. Adding the link fixes the origin of the
 * frame grid and arms the first timer; a tick then records the time, arms the next frame and runs
 * the block. A mutex guards the state, but the block and timer cancellation run outside it. A
 * generation number turns ticks from superseded timers into no-ops.
 */
#include "platform/foundation/DisplayLink.h"

namespace ns {

DisplayLink::DisplayLink(Private, std::function<void(DisplayLink&)> block)
    : block_(std::move(block)) {}

std::shared_ptr<DisplayLink> DisplayLink::create(std::function<void(DisplayLink&)> block) {
  return std::make_shared<DisplayLink>(Private{}, std::move(block));
}

void DisplayLink::scheduleNextFrameLocked() {
  auto loop = loop_.lock();
  if (!loop) return;
  auto now = Clock::current()->now();
  auto elapsed = (now - origin_).count();
  auto frameTime = [&](long long frame) {
    return origin_ + Duration(frame * 1'000'000'000 / kFramesPerSecond);
  };
  // 20,000,000 ns after the origin, the division gives 1, so frame 2 at 33,333,333 ns is next. At
  // 16,666,666 ns it gives 0, and frame 1 falls exactly on now, so the loop below moves on to 2.
  long long frame = elapsed < 0 ? 1 : elapsed * kFramesPerSecond / 1'000'000'000 + 1;
  while (frameTime(frame) <= now) ++frame;  // rounding: the next frame is strictly ahead
  auto at = frameTime(frame);
  std::weak_ptr<DisplayLink> weak = std::static_pointer_cast<DisplayLink>(shared_from_this());
  auto generation = ++generation_;
  entry_ = loop->addTimer(
      at,
      [weak, generation] {
        if (auto self = weak.lock()) self->tick(generation);
      },
      mode_);
}

void DisplayLink::addToRunLoop(const std::shared_ptr<RunLoop>& loop, const RunLoopMode& mode) {
  if (!loop) return;
  std::lock_guard lock(mutex_);
  if (!valid_ || added_) return;
  added_ = true;
  mode_ = mode;
  // An added link lives until invalidated, paused or not.
  self_ = std::static_pointer_cast<DisplayLink>(shared_from_this());
  loop_ = loop;
  origin_ = timestamp_ = Clock::current()->now();
  if (!paused_) scheduleNextFrameLocked();
}

void DisplayLink::tick(std::uint64_t generation) {
  std::function<void(DisplayLink&)> block;
  {
    std::lock_guard lock(mutex_);
    if (!valid_ || paused_ || generation != generation_) return;
    timestamp_ = Clock::current()->now();
    // Copied because the block may invalidate the link, which empties block_ while it runs.
    block = block_;
    scheduleNextFrameLocked();
  }
  if (block) block(*this);
}

void DisplayLink::invalidate() {
  std::function<void(DisplayLink&)> block;
  std::shared_ptr<DisplayLink> self;
  std::shared_ptr<RunLoop> loop;
  RunLoop::TimerId entry;
  {
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    valid_ = false;
    // Swapped into locals so that the block and the self reference are released after the mutex is
    // unlocked.
    block.swap(block_);
    self.swap(self_);
    loop = loop_.lock();
    entry = entry_;
  }
  if (loop) loop->cancelTimer(entry);
}

bool DisplayLink::isPaused() const {
  std::lock_guard lock(mutex_);
  return paused_;
}

void DisplayLink::setPaused(bool paused) {
  std::shared_ptr<RunLoop> loop;
  RunLoop::TimerId entry = 0;
  {
    std::lock_guard lock(mutex_);
    if (paused_ == paused) return;
    paused_ = paused;
    if (!valid_ || !added_) return;
    if (paused) {
      // A tick already waiting for the lock becomes stale, even if the link is resumed before it
      // gets in.
      ++generation_;
      loop = loop_.lock();
      entry = entry_;
    } else {
      scheduleNextFrameLocked();
    }
  }
  if (loop) loop->cancelTimer(entry);
}

TimePoint DisplayLink::timestamp() const {
  std::lock_guard lock(mutex_);
  return timestamp_;
}

}  // namespace ns
