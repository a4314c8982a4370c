#include "platformsdk/uikit/KPTWindowManager.h"

#include "platform/uikit/Application.h"
#include "platform/uikit/Screen.h"

namespace {
bool qualifies(const std::shared_ptr<ui::Window>& w) {
  return w && w->bounds() == ui::Screen::mainScreen()->bounds() && !w->isHidden() && w->isOpaque();
}
}  // namespace

std::shared_ptr<ui::Window> KPTWindowManager::topWindow() {
  auto app = ui::Application::sharedApplication();
  auto key = app->keyWindow();
  if (qualifies(key)) return key;
  auto windows = app->windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (qualifies(*it)) return *it;
  return key;
}
