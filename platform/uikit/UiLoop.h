// The few things the view layer needs from the main run loop: the clock, delayed and posted blocks,
// and a hook that runs the layout and display passes at the end of the current loop turn.
// Internal to platform/uikit and the UI driver; application code uses the foundation run loop.
#pragma once

#include <functional>
#include <memory>

namespace ui::loop {

// Seconds on the main loop's clock.
double now();

// Runs `block` on the main loop once `seconds` have passed on its clock (0: a later turn).
// Dropping or cancelling the returned handle does not cancel; call cancel() to cancel.
struct Pending {
  std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
  void cancel() const { *cancelled = true; }
};
Pending after(double seconds, std::function<void()> block);

// Runs `block` in a later turn of the main loop, behind work already queued.
void post(std::function<void()> block);

// Asks for the layout and display passes at the end of the current loop turn.
void requestPasses();

// Transitions under way (block animations, navigation transitions, presentations and
// dismissals): each holds a mark while it runs, so the UI driver can tell a screen at rest from
// one still moving. Main thread.
using TransitionMark = std::shared_ptr<void>;
TransitionMark transitionBegins();
int transitionsRunning();

}  // namespace ui::loop
