// Navigation controller of the checkout: white bar, orientation answers taken from the top screen
// (so the checkout decides its own), and a swipe-back gesture rule that refuses on the root screen
// and during a transition.
#pragma once

#include <memory>

#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/NavigationController.h"

class TQBaseNav : public ui::NavigationController, public ui::GestureRecognizerDelegate {
 public:
  using ui::NavigationController::NavigationController;
  std::string className() const override { return "TQBaseNav"; }

  void viewDidLoad() override;
  void initView();

  bool shouldAutorotate() const override;
  unsigned supportedInterfaceOrientations() const override;
  ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

  std::optional<bool> gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;

  // Full-screen swipe-back, once per process: the system's swipe-back gesture is switched off and
  // a pan over the whole view (this controller its delegate) drives the system gesture's handler.
  void overrideGesture();
  // The pan overrideGesture added, or nullptr.
  const std::shared_ptr<ui::PanGestureRecognizer>& fullScreenPopGesture() const { return pan_; }
  static void resetOverrideGestureForTesting();

  // Kept for interface files; nothing fills it.
  std::shared_ptr<ui::Label> titleLabel;

 private:
  ui::ViewControllerPtr top() const { return const_cast<TQBaseNav*>(this)->topViewController(); }
  std::shared_ptr<ui::PanGestureRecognizer> pan_;
};
