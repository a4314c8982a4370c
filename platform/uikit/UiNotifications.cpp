#include "platform/uikit/UiNotifications.h"

#include <mutex>
#include <vector>

namespace ui {

namespace {
std::mutex& mutex() {
  static std::mutex m;
  return m;
}
std::vector<std::pair<std::string, ns::Value>>& posted() {
  static std::vector<std::pair<std::string, ns::Value>> p;
  return p;
}
}  // namespace

void postNotification(const std::string& name, const std::shared_ptr<ns::Object>&, const ns::Value& userInfo) {
  std::lock_guard<std::mutex> lock(mutex());
  if (posted().size() >= 1000) posted().erase(posted().begin());
  posted().emplace_back(name, userInfo);
}

}  // namespace ui
