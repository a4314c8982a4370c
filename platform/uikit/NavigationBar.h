// Bars: the navigation bar (title view or title label, left items or a back button, right items,
// laid out left to right), the tab bar (one button per item) and the toolbar. Item buttons are real
// controls in the tree, so a tap on them goes through hit-testing like any other. Styling is stored.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/View.h"

namespace ui {

class NavigationBar : public View {
 public:
  static constexpr double kHeight = 44;
  NavigationBar() : NavigationBar(cg::RectZero) {}
  explicit NavigationBar(cg::Rect frame) : View(frame) {}
  std::string className() const override { return "UINavigationBar"; }

  // Shows `item`; `backItem` (the item below it) gives the back button when `item` has no left items.
  void showItem(const std::shared_ptr<NavigationItem>& item, const std::shared_ptr<NavigationItem>& backItem,
                const std::string& backTitle, std::function<void()> onBack);
  const std::shared_ptr<NavigationItem>& topItem() const { return top_; }
  std::shared_ptr<Button> backButton() const { return backButton_; }
  std::shared_ptr<View> titleViewShown() const { return titleView_; }

  std::optional<Color> barTintColor;
  bool translucent = true;
  TextAttributes titleTextAttributes;
  ImagePtr shadowImage;
  ImagePtr backgroundImage;

  void layoutSubviews() override;

 private:
  std::shared_ptr<View> viewFor(const BarButtonItemPtr& item);
  void rebuild();
  std::shared_ptr<NavigationItem> top_, back_;
  std::string backTitle_;
  std::function<void()> onBack_;
  std::shared_ptr<Button> backButton_;
  std::shared_ptr<View> titleView_;
  std::vector<std::shared_ptr<View>> left_, right_;
};

class TabBar : public View {
 public:
  static constexpr double kHeight = 49;
  TabBar() : TabBar(cg::RectZero) {}
  explicit TabBar(cg::Rect frame) : View(frame) {}
  std::string className() const override { return "UITabBar"; }

  void setItems(const std::vector<std::shared_ptr<TabBarItem>>& items, std::function<void(std::size_t)> onSelect);
  const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
  void setSelectedIndex(std::size_t index);
  std::shared_ptr<TabBarItem> selectedItem() const;
  const std::vector<std::shared_ptr<Button>>& itemButtons() const { return buttons_; }

  std::optional<Color> barTintColor;
  std::optional<Color> unselectedItemTintColor;
  ImagePtr shadowImage;
  ImagePtr backgroundImage;
  bool translucent = true;

  void layoutSubviews() override;

 private:
  std::vector<std::shared_ptr<TabBarItem>> items_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::size_t selected_ = 0;
};

class Toolbar : public View {
 public:
  static constexpr double kHeight = 44;
  Toolbar() : Toolbar(cg::RectZero) {}
  explicit Toolbar(cg::Rect frame) : View(frame) {}
  std::string className() const override { return "UIToolbar"; }
  void setItems(const std::vector<BarButtonItemPtr>& items);
  const std::vector<BarButtonItemPtr>& items() const { return items_; }
  std::optional<Color> barTintColor;
  int barStyle = 0;
  bool translucent = true;
  void layoutSubviews() override;

 private:
  std::vector<BarButtonItemPtr> items_;
  std::vector<std::shared_ptr<View>> views_;
};

// A button for a title or image bar item (custom views are used as they are).
std::shared_ptr<View> makeBarItemView(const BarButtonItemPtr& item);

}  // namespace ui
