/*
 * Runs a set of tabs: one child's view is in the hierarchy at a time, below the bar, and the
 * others wait until they are selected. A tap reaches tapped, which asks the delegate, then
 * setSelectedIndex, which records the index and swaps the views through show. Selection from code
 * enters at setSelectedIndex and so skips the delegate. The index kept in selected_ refers to the
 * child list, so changes made here to the children are followed by refreshBar.
 */
#include "platform/uikit/TabBarController.h"

#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Screen.h"

namespace ui {

const std::shared_ptr<TabBar>& TabBarController::tabBar() {
  // Made on demand because tabs can be added, and the bar refreshed, before the view is loaded.
  if (!tabBar_) tabBar_ = std::make_shared<TabBar>();
  return tabBar_;
}

void TabBarController::refreshBar() {
  std::vector<std::shared_ptr<TabBarItem>> items;
  for (const auto& c : childViewControllers()) items.push_back(c->tabBarItem());
  // The handler holds the controller weakly: the controller owns the bar, so a strong capture kept
  // by the bar would be a cycle. The controller must already be owned by a shared_ptr for
  // shared_from_this to work.
  std::weak_ptr<TabBarController> weak = std::static_pointer_cast<TabBarController>(shared_from_this());
  tabBar()->setItems(items, [weak](std::size_t i) {
    if (auto t = weak.lock()) t->tapped(i);
  });
  tabBar()->setSelectedIndex(selected_);
}

void TabBarController::setViewControllers(const std::vector<ViewControllerPtr>& controllers, bool) {
  auto old = selectedViewController();
  // A copy, so that removing children does not disturb the loop.
  auto children = childViewControllers();
  for (auto& c : children) {
    if (c->isViewLoaded() && isViewLoaded() && c->view()->superview() == view()) {
      if (isAppeared()) c->beginAppearanceTransition(false, false);
      c->view()->removeFromSuperview();
      c->endAppearanceTransition();
    }
    c->removeFromParentViewController();
  }
  for (const auto& c : controllers) {
    if (!c) continue;
    // The base version is called by name, so the bar is rebuilt once after the loop and not for
    // each tab.
    ViewController::addChildViewController(c);
    c->didMoveToParentViewController(self());
  }
  selected_ = 0;
  refreshBar();
  if (isViewLoaded() && !childViewControllers().empty()) show(0);
}

void TabBarController::addChildViewController(const ViewControllerPtr& child) {
  ViewController::addChildViewController(child);
  refreshBar();
  if (isViewLoaded() && childViewControllers().size() == 1) show(0);
}

ViewControllerPtr TabBarController::selectedViewController() const {
  const auto& c = childViewControllers();
  return selected_ < c.size() ? c[selected_] : nullptr;
}

void TabBarController::setSelectedViewController(const ViewControllerPtr& controller) {
  const auto& c = childViewControllers();
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c[i] == controller) setSelectedIndex(i);
  }
}

std::vector<ViewControllerPtr> TabBarController::appearanceChildren() const {
  auto s = selectedViewController();
  if (!s) return {};
  return {s};
}

void TabBarController::show(std::size_t index) {
  // The index is not checked here; callers must pass one below the number of children.
  auto c = childViewControllers()[index];
  auto v = c->view();
  v->setFrame(view()->bounds());
  v->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  // Placing the view below the bar keeps the bar visible and touchable, so the bar must already be
  // a subview, as loadView arranges.
  if (v->superview() != view()) view()->insertSubviewBelowSubview(v, tabBar());
  updateTabBarHidden();
}

void TabBarController::updateTabBarHidden() {
  bool hidden = false;
  if (auto nav = std::dynamic_pointer_cast<NavigationController>(selectedViewController())) {
    const auto stack = nav->viewControllers();
    // The root was never pushed: its flag does not count.
    for (std::size_t i = 1; i < stack.size() && !hidden; ++i) hidden = stack[i]->hidesBottomBarWhenPushed;
  }
  tabBar()->setHidden(hidden);
}

void TabBarController::setSelectedIndex(std::size_t index) {
  const auto c = childViewControllers();
  // Choosing the current tab again just sets the bar's index; an index out of range changes
  // nothing.
  if (index >= c.size() || index == selected_) {
    if (index < c.size()) tabBar()->setSelectedIndex(index);
    return;
  }
  auto keep = self();
  auto from = selectedViewController();
  auto to = c[index];
  // Set after the old controller is read and before show, whose updateTabBarHidden looks at the
  // new selection.
  selected_ = index;
  tabBar()->setSelectedIndex(index);
  // Without a view the index is merely recorded, and loadView shows that tab later.
  if (!isViewLoaded()) return;
  // Read once, so the begin and end calls below stay paired even if a callback changes the state.
  bool visible = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
  to->view();
  if (visible) {
    if (from) from->beginAppearanceTransition(false, false);
    to->beginAppearanceTransition(true, false);
  }
  show(index);
  if (from && from->isViewLoaded() && from->view()->superview() == view()) from->view()->removeFromSuperview();
  if (visible) {
    if (from) from->endAppearanceTransition();
    to->endAppearanceTransition();
  }
}

void TabBarController::tapped(std::size_t index) {
  const auto c = childViewControllers();
  if (index >= c.size()) return;
  auto keep = self();
  if (auto d = delegate()) {
    // No answer from the delegate counts as yes; false leaves the selection as it was.
    if (!d->shouldSelectViewController(*this, c[index]).value_or(true)) return;
  }
  setSelectedIndex(index);
  // Sent for a tap on the current tab too. The delegate is locked again since a callback may have
  // replaced it.
  if (auto d = delegate()) d->didSelectViewController(*this, c[index]);
}

void TabBarController::loadView() {
  auto v = std::make_shared<View>(Screen::mainScreen()->bounds());
  setView(v);
  v->addSubview(tabBar());
  refreshBar();
  if (!childViewControllers().empty()) show(selected_);
}

void TabBarController::viewDidLayoutSubviews() {
  cg::Rect b = view()->bounds();
  double bottom = Screen::mainScreen()->safeAreaInsets().bottom;
  // The bar grows by the bottom inset: with a height of 800 and an inset of 34 it starts at 766 -
  // kHeight and ends at 800.
  tabBar()->setFrame(cg::RectMake(0, b.size.height - TabBar::kHeight - bottom, b.size.width, TabBar::kHeight + bottom));
}

}  // namespace ui
