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
  // Front to back, not the key window first: the platform's windows are shown without being made
  // key, and a view placed on the game's key window beneath them would never be seen.
  auto windows = app->windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (qualifies(*it)) return *it;
  return app->keyWindow();
}
