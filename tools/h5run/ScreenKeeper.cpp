/*
 * Decides at each call whether a screen can be captured now, and captures it if so. The first
 * refusal under a name starts a clock, and later calls with that name are measured against it. A
 * screen that passes, or that lacks only its web page's paint when the clock runs out, is written
 * as a PNG and then audited.
 */
#include "tools/h5run/ScreenKeeper.h"

#include <cstdio>

#include "testing/LayoutAudit.h"
#include "testing/UiDriver.h"
#include "tools/h5run/WebPages.h"

namespace h5run {

ScreenKeeper::ScreenKeeper(std::string folder, Report report)
    : folder_(std::move(folder)), report_(std::move(report)) {}

bool ScreenKeeper::keep(const std::string& name, const ui::View::Ptr& shown) {
  testkit::UiDriver ui(testkit::UiDriver::Attached{});
  // What keeps the screen from being kept now, if anything.
  std::string why;
  bool painting = false;
  // Painting is asked last, so a screen saved unpainted after the wait is at least at rest and, if
  // a view was given, in front.
  if (testkit::UiDriver::transitionsRunning()) {
    why = "was still moving";
  } else if (shown && !ui.canTap(shown)) {
    why = "was not in front (a window or view in front of it takes its touches)";
  } else if (!webPagesPainted(ui)) {
    why = "'s web page had not painted";
    painting = true;
  }
  if (!why.empty()) {
    const auto now = std::chrono::steady_clock::now();
    if (waiting_ != name) {
      waiting_ = name;
      waitingSince_ = now;
    }
    if (now - waitingSince_ < kReadyWait) return false;
    const std::string line = "the " + name + " screen" + (painting ? "" : " ") + why + " after " +
                             std::to_string(kReadyWait.count()) + " s";
    unready_.push_back(line);
    waiting_.clear();
    if (!painting) {
      // Saved, it would show another screen under this one's name.
      report_(line + "; not saved");
      return false;
    }
    report_(line + "; saved as it shows");
  }
  waiting_.clear();
  char prefix[8];
  // Numbered from the files written so far: "01-" comes first, and a failed write leaves its
  // number for the next screen.
  std::snprintf(prefix, sizeof prefix, "%02zu-", saved_.size() + 1);
  const std::string path = folder_ + "/" + prefix + name + ".png";
  if (ui.saveScreenPNG(path)) {
    saved_.push_back(path);
  } else {
    report_("could not write " + path);
  }
  for (const auto& finding : testkit::LayoutAudit::check(name)) {
    report_("layout of " + path + ": " + finding.describe());
    ++findings_;
  }
  return true;
}

}  // namespace h5run
