// The app's run loop as a player feels it: a work item that posts itself again notes the real
// time between its runs, each one turn of the app, so a check can tell that nothing (a page, a
// dialog of the engine's) held the app. Stop it before anything runs the loop until idle (it
// never is while the meter runs). Main thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace testkit {

class TurnMeter {
 public:
  TurnMeter() { tick(state_); }
  ~TurnMeter() { stop(); }
  void stop() { state_->on = false; }
  std::size_t turns() const { return state_->turns.size(); }
  // The time spent in turns that took at least `seconds` each, and the longest turn.
  double timeInTurnsOver(double seconds) const {
    double sum = 0;
    for (double t : state_->turns) sum += t >= seconds ? t : 0;
    return sum;
  }
  double longest() const {
    return state_->turns.empty() ? 0
                                 : *std::max_element(state_->turns.begin(), state_->turns.end());
  }

 private:
  struct State {
    bool on = true;
    std::optional<std::chrono::steady_clock::time_point> last;
    std::vector<double> turns;
  };
  static void tick(const std::shared_ptr<State>& state) {
    if (!state->on) return;
    const auto now = std::chrono::steady_clock::now();
    if (state->last)
      state->turns.push_back(std::chrono::duration<double>(now - *state->last).count());
    state->last = now;
    ns::RunLoop::main()->post([state] { tick(state); });
  }
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testkit
