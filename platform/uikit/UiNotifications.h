// Posting the view layer's notifications (application lifecycle, keyboard, text changes) to the
// process's notification centre.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ui {

void postNotification(const std::string& name, const std::shared_ptr<ns::Object>& object,
                      const ns::Value& userInfo = ns::Value());

}  // namespace ui
