/*
 * Styles the navigation bar once the view has loaded and prepares each pushed screen before
 * handing it to the base class. The back button and the edge swipe both pop the top screen.
 */
#include "platformsdk/uikit/TQNavigationController.h"

#include "platform/uikit/AttributedString.h"
#include "platform/uikit/Button.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/uikit/UIImage+TQColor.h"

void TQNavigationController::viewDidLoad() {
  ui::NavigationController::viewDidLoad();
  _initUI();
}

void TQNavigationController::_initUI() {
  auto bar = navigationBar();
  bar->titleTextAttributes[ui::ForegroundColorAttributeName] = ui::Color::blackColor();
  bar->shadowImage = TQColor::imageWithColor(XTExtention::colorWithHexString("#f0f0f0"));
  bar->barTintColor = ui::Color::whiteColor();
  // UIKit turns the edge swipe off when a screen replaces its back item, as addbackBtn does,
  // unless the recogniser has another delegate; hence this one.
  interactivePopGestureRecognizer()->setDelegate(
      std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(self()));
}

void TQNavigationController::pushViewController(const ui::ViewControllerPtr& controller,
                                                bool animated) {
  (void)animated;
  if (!controller) return;
  // Tested before the base push, while the stack still lacks the new screen: an empty stack means
  // this is the root, which gets no back button. UIKit reads the bottom-bar flag during the push,
  // so it is set first.
  if (!viewControllers().empty()) {
    addbackBtn(controller);
    controller->hidesBottomBarWhenPushed = true;
  }
  ui::NavigationController::pushViewController(controller, true);
}

void TQNavigationController::addbackBtn(const ui::ViewControllerPtr& controller) {
  auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
  button->setFrame({{0, 0}, {25, 25}});
  button->setImage(TQColor::sdkImageNamed("TQ_nav_back.png"), ui::ControlStateNormal);
  // The screen owns the button and the button owns this action; a strong reference would close a
  // cycle with the controller holding the screen.
  std::weak_ptr<TQNavigationController> weak =
      std::static_pointer_cast<TQNavigationController>(self());
  button->addTarget(
      self(),
      [weak](ui::Control&) {
        if (auto me = weak.lock()) me->backBtnClick();
      },
      ui::ControlEventTouchUpInside);
  controller->navigationItem()->setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(button));
}

void TQNavigationController::backBtnClick() { popViewControllerAnimated(true); }
