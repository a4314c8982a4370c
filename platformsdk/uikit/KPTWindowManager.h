// Finds the window that receives free-standing views (toasts, the floating button): the
// front-most window that is full screen, visible and opaque (the key window when it is that one).
// Class operation only; main thread.
#pragma once

#include <memory>

#include "platform/uikit/Window.h"

class KPTWindowManager {
 public:
  // Falls back to the key window (possibly none) when no window qualifies.
  static std::shared_ptr<ui::Window> topWindow();
};
