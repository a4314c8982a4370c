// The frame of the user centre: five tabs (home, welfare, tasks, guides, customer service), each a
// navigation controller, made anew for every opening by the floating button, which hands it the
// two ways the user centre ends (a logout and a close). It lets nothing but a logout, or the
// closing of something it presents, dismiss it; a back button on a tab's root screen closes the
// whole user centre the way the home's does. A logout is told once, however often it is tapped
// while the centre goes. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/TabBarController.h"

class TQSuTabBarVC : public ui::TabBarController {
 public:
  static constexpr const char* kStoryboard = "TQSuTabBarVC";
  // The task page's sign key: the user centre's own, not the configured app key.
  static constexpr const char* kTaskAppKey = "qorvtab@!vex";

  // Registers the user centre's own scenes (the container, home, wallet and coin screens) and
  // the core screens it opens, and installs the container's maker in the floating button.
  static void registerScenes();
  // A new container with the creator's two blocks.
  static std::shared_ptr<TQSuTabBarVC> makeWithBlocks(std::function<void()> logoutBlock,
                                                      std::function<void()> backBlock);

  std::string className() const override { return "TQSuTabBarVC"; }

  std::function<void()> logoutBlock;
  std::function<void()> backBlock;
  bool isShouldDismiss = false;
  // Screens of the storyboard that no part of this build provides, asked for by identifier.
  std::vector<std::string> unroutedScenes;

  void viewDidLoad() override;
  void addChildVcs();
  void addChildViewController(const ui::ViewControllerPtr& screen, const std::string& title,
                              const std::string& image, const std::string& selectedImage);
  using ui::TabBarController::addChildViewController;

  bool shouldAutorotate() const override { return false; }
  ui::InterfaceOrientation preferredInterfaceOrientationForPresentation() const override {
    return ui::InterfaceOrientation::Portrait;
  }
  // Only a logout, or something this container presents, gets through.
  void dismissViewControllerAnimated(bool animated, std::function<void()> completion) override;

  // The two roads out of the user centre: the creator's block, then a dismissal request.
  void doLogout();
  void doBack();

  // The signed task page and the customer-service page, values percent-encoded.
  static std::string taskPageUrl(const std::string& logintime);
  static std::string servicePageUrl();

 private:
  // The scene of the storyboard, or nullptr (recorded) when this build has none.
  ui::ViewControllerPtr scene(const std::string& identifier);
  ui::ViewControllerPtr welfareTab();
  ui::ViewControllerPtr strategyTab();
};
