/*
 * Forwards view layer notifications, such as the text view's editing events, to the default centre
 * unchanged.
 */
#include "platform/uikit/UiNotifications.h"

#include "platform/foundation/NotificationCenter.h"

namespace ui {

void postNotification(const std::string& name, const std::shared_ptr<ns::Object>& object, const ns::Value& userInfo) {
  ns::NotificationCenter::defaultCenter()->post(name, object, userInfo);
}

}  // namespace ui
