// A tab bar controller: its children are the tabs in order, one is selected (the first by
// default) and shown above a tab bar; selecting another sends the appearance events of both.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/uikit/NavigationBar.h"
#include "platform/uikit/ViewController.h"

namespace ui {

class TabBarController;

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  // nullopt: not implemented (selection allowed).
  virtual std::optional<bool> shouldSelectViewController(TabBarController&, const ViewControllerPtr&) {
    return std::nullopt;
  }
  virtual void didSelectViewController(TabBarController&, const ViewControllerPtr&) {}
};

class TabBarController : public ViewController {
 public:
  std::string className() const override { return "UITabBarController"; }

  std::vector<ViewControllerPtr> viewControllers() const { return childViewControllers(); }
  void setViewControllers(const std::vector<ViewControllerPtr>& controllers, bool animated);
  void addChildViewController(const ViewControllerPtr& child) override;
  std::size_t selectedIndex() const { return selected_; }
  void setSelectedIndex(std::size_t index);
  ViewControllerPtr selectedViewController() const;
  void setSelectedViewController(const ViewControllerPtr& controller);
  const std::shared_ptr<TabBar>& tabBar();

  std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<TabBarControllerDelegate>& d) { delegate_ = d; }

  void loadView() override;
  void viewDidLayoutSubviews() override;
  // Hides the tab bar while the selected tab is a navigation stack showing a controller pushed
  // with hidesBottomBarWhenPushed (or one pushed above it); the stacks call it as they change.
  void updateTabBarHidden();

 protected:
  std::vector<ViewControllerPtr> appearanceChildren() const override;

 private:
  void refreshBar();
  void show(std::size_t index);
  void tapped(std::size_t index);
  std::shared_ptr<TabBar> tabBar_;
  std::size_t selected_ = 0;
  std::weak_ptr<TabBarControllerDelegate> delegate_;
};

}  // namespace ui
