/*
 * Sets the bar's look on load and puts each rotation question to the top screen, falling back on
 * the base class when the stack is empty. The swipe-back pan has this controller as its delegate,
 * so gestureRecognizerShouldBegin rules on each swipe. The flag that limits the override is a
 * static shared by the instances, while the pan belongs to the one that made it.
 */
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

namespace {
bool& gestureOverridden() {
  static bool overridden = false;
  return overridden;
}
}  // namespace

void TQBaseNav::overrideGesture() {
  if (gestureOverridden()) return;
  gestureOverridden() = true;
  auto& system = interactivePopGestureRecognizer();
  system->setEnabled(false);
  if (system->targets().empty()) return;
  pan_ = std::make_shared<ui::PanGestureRecognizer>(system->targets().front());
  pan_->setDelegate(std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(self()));
  view()->addGestureRecognizer(pan_);
}

void TQBaseNav::resetOverrideGestureForTesting() { gestureOverridden() = false; }

std::optional<bool> TQBaseNav::gestureRecognizerShouldBegin(ui::GestureRecognizer&) {
  // A lone root has nothing beneath it to pop. With two or more screens a running transition
  // refuses the swipe, so one pop can't start inside another.
  if (viewControllers().size() == 1) return false;
  return !isTransitioning();
}
