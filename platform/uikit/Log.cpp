#include "platform/uikit/Log.h"

#include <mutex>

#include "platform/foundation/Log.h"

namespace ui {

namespace {
std::mutex& mutex() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& lines() {
  static std::vector<std::string> l;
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
