#include "gamesdk/SWindowManager.h"

#include <mutex>

#include "platform/foundation/ExitHook.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"
#include "platform/uikit/TabBarController.h"
#include "platform/uikit/Window.h"

namespace {
std::mutex instanceMutex;
std::shared_ptr<SWindowManager>& slot() {
  static auto& instance = ns::processWide<std::shared_ptr<SWindowManager>>();
  return instance;
}

constexpr double kBackItemWidth = 44;
ui::Color backItemColour() { return ui::Color::colorWithRed(0, 98 / 255.0, 204 / 255.0, 1); }

bool qualifies(const std::shared_ptr<ui::Window>& w) {
  return w && w->windowLevel() == ui::WindowLevelNormal &&
         w->bounds() == ui::Screen::mainScreen()->bounds();
}
}  // namespace

SWindowManager::SWindowManager() : keyWindow_(getCurrentWindow()) {}

std::shared_ptr<SWindowManager> SWindowManager::getInstance() {
  std::lock_guard lock(instanceMutex);
  if (!slot()) slot() = std::shared_ptr<SWindowManager>(new SWindowManager());
  return slot();
}

void SWindowManager::resetForTesting() {
  std::lock_guard lock(instanceMutex);
  slot() = std::shared_ptr<SWindowManager>(new SWindowManager());
}

std::shared_ptr<ui::Window> SWindowManager::getCurrentWindow() {
  auto app = ui::Application::sharedApplication();
  auto key = app->keyWindow();
  if (qualifies(key)) return key;
  auto windows = app->windows();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it)
    if (qualifies(*it)) return *it;
  return key;
}

void SWindowManager::show(const std::shared_ptr<ui::ViewController>& root) {
  if (!window_) {
    window_ = std::make_shared<ui::Window>(keyWindow_ ? keyWindow_->bounds()
                                                      : ui::Screen::mainScreen()->bounds());
    window_->setHidden(false);
  }
  window_->setRootViewController(root);
  window_->makeKeyAndVisible();
}

void SWindowManager::setRootController(const std::shared_ptr<ui::ViewController>& controller) {
  if (!controller) return;
  auto navigation = std::make_shared<ui::NavigationController>(controller);
  std::weak_ptr<SWindowManager> weak = std::static_pointer_cast<SWindowManager>(shared_from_this());
  auto backItem = std::make_shared<ui::BarButtonItem>(
      "＜", ui::BarButtonItemStyle::Done, shared_from_this(), [weak](ui::BarButtonItem&) {
        if (auto self = weak.lock()) self->back();
      });
  // The narrow glyph alone would make a 15 pt target, and the bar's default blue reads too faintly
  // on the bar: a full 44 pt item in a darker blue of the same family.
  backItem->width = kBackItemWidth;
  backItem->setTitleTextAttributes({{ui::ForegroundColorAttributeName, backItemColour()}},
                                   ui::ControlStateNormal);
  controller->navigationItem()->setLeftBarButtonItem(backItem);
  show(navigation);
}

void SWindowManager::setH5ActivityWebViewController(const std::shared_ptr<ui::ViewController>& controller) {
  if (controller) show(controller);
}

void SWindowManager::removeTopWindow() {
  if (keyWindow_) keyWindow_->makeKeyAndVisible();
  if (window_) {
    window_->setRootViewController(nullptr);
    window_->setHidden(true);
    window_->removeFromSuperview();
    window_.reset();
  }
}

std::shared_ptr<ui::ViewController> SWindowManager::getCurrentVC() const {
  auto window = getCurrentWindow();
  auto controller = window ? window->rootViewController() : nullptr;
  while (controller) {
    if (auto presented = controller->presentedViewController()) {
      controller = presented;
    } else if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(controller)) {
      auto visible = navigation->visibleViewController();
      if (!visible || visible == controller) break;
      controller = visible;
    } else if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(controller)) {
      auto selected = tabs->selectedViewController();
      if (!selected) break;
      controller = selected;
    } else {
      break;
    }
  }
  return controller;
}

void SWindowManager::exitApplication() {
  auto window = getCurrentWindow();
  std::weak_ptr<SWindowManager> weak = std::static_pointer_cast<SWindowManager>(shared_from_this());
  ui::View::animateWithDuration(
      static_cast<double>(0.2f),
      [window, weak] {
        auto self = weak.lock();
        if (!window) return;
        window->setAlpha(0);
        double width = self && self->keyWindow_ ? self->keyWindow_->bounds().size.width : 0;
        window->setFrame(cg::Rect{{0, width}, {0, 0}});
      },
      [](bool) { ns::exitProcess(0); });
}
