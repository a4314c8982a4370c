// A callback once per display refresh (60 Hz of the run loop's clock) while the link is added to a
// loop and not paused. Like the platform's, it keeps its block (and what the block holds) alive
// until invalidated. Not a vsync source: headless, frames are just clock ticks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/RunLoop.h"

namespace ns {

class DisplayLink : public Object {
 public:
  static constexpr int kFramesPerSecond = 60;
  static constexpr Duration kFrameDuration = Duration(16'666'667);  // 1/60 s, rounded

  static std::shared_ptr<DisplayLink> create(std::function<void(DisplayLink&)> block);

  std::string className() const override { return "CADisplayLink"; }

  // Frames come while the loop runs in `mode`; frames missed in another mode are skipped.
  void addToRunLoop(const std::shared_ptr<RunLoop>& loop,
                    const RunLoopMode& mode = RunLoopDefaultMode);
  void invalidate();
  bool isPaused() const;
  void setPaused(bool paused);

  // The time of the last frame, and the frame's length.
  TimePoint timestamp() const;
  Duration duration() const { return kFrameDuration; }
  TimePoint targetTimestamp() const { return timestamp() + kFrameDuration; }

  struct Private {};
  DisplayLink(Private, std::function<void(DisplayLink&)> block);

 private:
  // Frames sit on an exact 1/60 s grid from the moment the link was added.
  void scheduleNextFrameLocked();
  void tick(std::uint64_t generation);

  mutable std::mutex mutex_;
  std::function<void(DisplayLink&)> block_;
  std::weak_ptr<RunLoop> loop_;
  RunLoopMode mode_ = RunLoopDefaultMode;
  std::shared_ptr<DisplayLink> self_;
  RunLoop::TimerId entry_ = 0;
  std::uint64_t generation_ = 0;
  TimePoint origin_{};
  bool added_ = false;
  bool paused_ = false;
  bool valid_ = true;
  TimePoint timestamp_{};
};

}  // namespace ns
