// Navigation controller of the login window and the user centre: white bar with a one-line grey
// separator, every push animated, and a back button on every screen above the root.
#pragma once

#include "platform/uikit/GestureRecognizer.h"
#include "platform/uikit/NavigationController.h"

class TQNavigationController : public ui::NavigationController,
                               public ui::GestureRecognizerDelegate {
 public:
  using ui::NavigationController::NavigationController;
  std::string className() const override { return "TQNavigationController"; }

  void viewDidLoad() override;
  void _initUI();
  // Screens above the root get the back button and hide the bottom bar; the push is always
  // animated, whatever the caller asks.
  void pushViewController(const ui::ViewControllerPtr& controller, bool animated) override;
  void addbackBtn(const ui::ViewControllerPtr& controller);
  void backBtnClick();
};
