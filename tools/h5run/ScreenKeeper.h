// Keeps the screens the demo run's scripted player meets (--screens): saves each as
// "<nn>-<name>.png" in a folder, as the whole screen shows it, once every web page on it has
// painted, so a pay page is kept as the player sees it and not blank. A page that has not painted
// after kPaintWait of real time is kept as it shows, the report says so and the keeper lists the
// screen as unpainted (the run has failed: a page that never painted). Every kept screen
// passes through keep(), the one place to look at each of them: each also goes through the layout
// audit, whose findings are reported and kept. Main thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace h5run {

class ScreenKeeper {
 public:
  using Report = std::function<void(const std::string& line)>;
  static constexpr std::chrono::seconds kPaintWait{15};

  ScreenKeeper(std::string folder, Report report);

  // The player's question on meeting a screen: false while a web page on it has not painted
  // (the player asks again at its next look), true once the screen is kept.
  bool keep(const std::string& name);
  // The files written, in order.
  const std::vector<std::string>& saved() const { return saved_; }
  // What the layout audit found on them (each also reported as it was found).
  std::size_t findings() const { return findings_; }
  // The screens kept before their web pages had painted, by name.
  const std::vector<std::string>& unpainted() const { return unpainted_; }

 private:
  std::string folder_;
  Report report_;
  std::vector<std::string> saved_;
  std::size_t findings_ = 0;
  std::vector<std::string> unpainted_;
  // The screen waiting for its web pages to paint, and since when.
  std::string waiting_;
  std::chrono::steady_clock::time_point waitingSince_;
};

}  // namespace h5run
