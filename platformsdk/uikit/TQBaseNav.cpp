#include "platformsdk/uikit/TQBaseNav.h"

void TQBaseNav::viewDidLoad() {
  ui::NavigationController::viewDidLoad();
  initView();
}

void TQBaseNav::initView() { navigationBar()->barTintColor = ui::Color::whiteColor(); }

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
