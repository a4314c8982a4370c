// Keeps the screens the demo run's scripted player meets (--screens): saves each as
// "<nn>-<name>.png" in a folder, as the whole screen shows it, once it is at rest (no animation,
// navigation transition or presentation under way), the view that stands for it is the one a
// touch there reaches (no window in front of it), and every web page on it has painted; so the
// login window after the account switch is kept as the player sees it, not the window still
// fading out over it, and a pay page is not kept blank. A screen not ready after kReadyWait of
// real time fails the run: it is reported and listed as unready (one whose web page never painted
// is saved as it shows; one still moving or covered is not saved, since it would show another
// screen under its name). Every kept screen passes through keep(), the one place to look at each
// of them: each also goes through the layout audit, whose findings are reported and kept. Main
// thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/View.h"

namespace h5run {

class ScreenKeeper {
 public:
  using Report = std::function<void(const std::string& line)>;
  static constexpr std::chrono::seconds kReadyWait{15};

  ScreenKeeper(std::string folder, Report report);

  // The player's question on meeting a screen, with the view that stands for it (what the player
  // is about to tap; nullptr: the screen in front, whatever it is): false while the screen is not
  // ready (the player asks again at its next look), true once it is kept.
  bool keep(const std::string& name, const ui::View::Ptr& shown = nullptr);
  // The files written, in order.
  const std::vector<std::string>& saved() const { return saved_; }
  // What the layout audit found on them (each also reported as it was found).
  std::size_t findings() const { return findings_; }
  // The screens that were not ready in time, each with why ("the checkout screen was still
  // moving after 15 s").
  const std::vector<std::string>& unready() const { return unready_; }

 private:
  std::string folder_;
  Report report_;
  std::vector<std::string> saved_;
  std::size_t findings_ = 0;
  std::vector<std::string> unready_;
  // The screen waiting to be ready, and since when.
  std::string waiting_;
  std::chrono::steady_clock::time_point waitingSince_;
};

}  // namespace h5run
