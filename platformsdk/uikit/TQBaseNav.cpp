#include "platformsdk/uikit/TQBaseNav.h"

#include "platform/uikit/Appearance.h"

void TQBaseNav::viewDidLoad() {
  ui::NavigationController::viewDidLoad();
  initView();
}

void TQBaseNav::initView() {
  // For every bar button item of the process, not only this controller's.
  ui::appearance("UIBarButtonItem")
      .setTitleTextAttributes({{ui::ForegroundColorAttributeName, ui::Color::blackColor()}},
                              ui::ControlStateNormal);
  navigationBar()->barTintColor = ui::Color::whiteColor();
}

bool TQBaseNav::shouldAutorotate() const {
  auto t = top();
  return t ? t->shouldAutorotate() : ui::NavigationController::shouldAutorotate();
}

unsigned TQBaseNav::supportedInterfaceOrientations() const {
  auto t = top();
  return t ? t->supportedInterfaceOrientations()
           : ui::NavigationController::supportedInterfaceOrientations();
}

ui::InterfaceOrientation TQBaseNav::preferredInterfaceOrientationForPresentation() const {
  auto t = top();
  return t ? t->preferredInterfaceOrientationForPresentation()
           : ui::NavigationController::preferredInterfaceOrientationForPresentation();
}

std::optional<bool> TQBaseNav::gestureRecognizerShouldBegin(ui::GestureRecognizer&) {
  if (viewControllers().size() == 1) return false;
  return !isTransitioning();
}
