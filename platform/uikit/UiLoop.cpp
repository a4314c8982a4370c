/*
 * Ties the view layer to the main run loop, gathering layout and display requests into one run per
 * turn and counting transitions under way.
 */
#include "platform/uikit/UiLoop.h"

#include <atomic>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"

namespace ui::loop {

double now() { return ns::toSeconds(ns::Clock::current()->now().time_since_epoch()); }

Pending after(double seconds, std::function<void()> block) {
  Pending pending;
  // The block shares this flag with the handle, so cancelling works even after the handle was
  // copied.
  auto flag = pending.cancelled;
  auto at = ns::addSaturating(ns::Clock::current()->now(), ns::fromSeconds(seconds));
  ns::RunLoop::main()->addTimer(at, [flag, block = std::move(block)] {
    if (!*flag) block();
  });
  return pending;
}

void post(std::function<void()> block) { ns::RunLoop::main()->post(std::move(block)); }

namespace {
std::atomic<bool> passesRequested{false};
}

void requestPasses() {
  static std::mutex mutex;
  // Any thread asks, also one still running while the process exits.
  static auto& observed = ns::processWide<std::weak_ptr<ns::RunLoop>>();
  passesRequested = true;
  auto loop = ns::RunLoop::main();
  std::lock_guard<std::mutex> lock(mutex);
  // One observer per main loop; a replaced loop gets its own.
  if (observed.lock() == loop) return;
  observed = loop;
  loop->addTurnObserver([] {
    // Cleared before the passes run, so requests made during them survive.
    if (!passesRequested.exchange(false)) return;
    ui::runLayoutAndDisplayPasses();
  });
}

namespace {
int runningTransitions = 0;
}

TransitionMark transitionBegins() {
  ++runningTransitions;
  // The deleter lowers the count when the last copy of the mark goes.
  return TransitionMark(&runningTransitions, [](int* count) { --*count; });
}

int transitionsRunning() { return runningTransitions; }

}  // namespace ui::loop
