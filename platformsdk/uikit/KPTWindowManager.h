// Finds the window that receives free-standing views (toasts, the floating button): the key
// window when it is full screen, visible and opaque, else the front-most window that is. Class
// operation only; main thread.
#pragma once

#include <memory>

#include "platform/uikit/Window.h"

class KPTWindowManager {
 public:
  // Falls back to the key window (possibly none) when no window qualifies.
  static std::shared_ptr<ui::Window> topWindow();
};
