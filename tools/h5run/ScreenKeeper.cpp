#include "tools/h5run/ScreenKeeper.h"

#include <cstdio>

#include "testing/LayoutAudit.h"
#include "testing/UiDriver.h"
#include "tools/h5run/WebPages.h"

namespace h5run {

ScreenKeeper::ScreenKeeper(std::string folder, Report report)
    : folder_(std::move(folder)), report_(std::move(report)) {}

bool ScreenKeeper::keep(const std::string& name) {
  testkit::UiDriver ui(testkit::UiDriver::Attached{});
  if (!webPagesPainted(ui)) {
    const auto now = std::chrono::steady_clock::now();
    if (waiting_ != name) {
      waiting_ = name;
      waitingSince_ = now;
    }
    if (now - waitingSince_ < kPaintWait) return false;
    report_("the " + name + " screen's web page had not painted after " +
            std::to_string(kPaintWait.count()) + " s; saved as it shows");
    unpainted_.push_back(name);
  }
  waiting_.clear();
  char prefix[8];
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
