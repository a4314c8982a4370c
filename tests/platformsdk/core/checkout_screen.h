// Finds the checkout a test opened, as the player sees it: the root screen of the navigation
// controller that a visible window's root presents.
#pragma once

#include <memory>

#include "platform/uikit/Application.h"
#include "platform/uikit/NavigationController.h"
#include "platformsdk/core/TQPayVC.h"

namespace coretest {

// The open checkout; null when none is on a visible window.
inline std::shared_ptr<TQPayVC> checkoutOnScreen() {
  for (const auto& w : ui::Application::sharedApplication()->windows()) {
    if (w->isHidden() || !w->rootViewController()) continue;
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(
        w->rootViewController()->presentedViewController());
    if (!nav || nav->viewControllers().empty()) continue;
    if (auto vc = std::dynamic_pointer_cast<TQPayVC>(nav->viewControllers().front())) return vc;
  }
  return nullptr;
}

}  // namespace coretest
