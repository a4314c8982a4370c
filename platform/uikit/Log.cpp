#include "platform/uikit/Log.h"

#include <mutex>

#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessWide.h"

namespace ui {

namespace {
std::mutex& mutex() {
  static std::mutex m;
  return m;
}
// Any thread logs, also one still running while the process exits: it lives for the process.
std::vector<std::string>& lines() {
  static auto& l = ns::processWide<std::vector<std::string>>();
  return l;
}
}  // namespace

void log(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(mutex());
    if (lines().size() >= 1000) lines().erase(lines().begin());
    lines().push_back(line);
  }
  ns::log(line);
}

std::vector<std::string> loggedLines() {
  std::lock_guard<std::mutex> lock(mutex());
  return lines();
}

void clearLoggedLines() {
  std::lock_guard<std::mutex> lock(mutex());
  lines().clear();
}

}  // namespace ui
