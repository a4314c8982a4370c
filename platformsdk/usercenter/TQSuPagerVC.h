// The segmented pager the user centre's welfare and guide tabs are made of: a rounded bar of
// buttons (tags 10 + page index) over a horizontally paging scroll view holding one child screen
// per button. A child's view is created, and so its first request sent, only the first time its
// page comes to rest. The back button leaves the user centre through the owner's backBlock when
// the tab container gave one; without it, it dismisses the navigation controller and brings the
// floating button back unless the player switched it off. Subclasses give the titles, the bar's
// frame and the children. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Button.h"
#include "platform/uikit/ScrollView.h"
#include "platform/uikit/ViewController.h"

class TQSuPagerVC : public ui::ViewController, public ui::ScrollViewDelegate {
 public:
  static constexpr long kButtonTagBase = 10;

  void viewDidLoad() override;

  // Made on first use; creating the pager loads page 0.
  const std::shared_ptr<ui::View>& topView();
  const std::shared_ptr<ui::ScrollView>& scrollView();
  const std::shared_ptr<ui::Button>& backBtn();
  std::shared_ptr<ui::Button> nowBtn() const { return nowBtn_.lock(); }

  // The user centre's back road, set by the tab container; run by goBack instead of dismissing.
  void setBackBlock(std::function<void()> block) { backBlock_ = std::move(block); }
  const std::function<void()>& backBlock() const { return backBlock_; }

  void goBack();
  void doBtnClick(const std::shared_ptr<ui::Button>& button);
  // Adds the children in page order.
  virtual void addVcs() = 0;

  void scrollViewDidEndScrollingAnimation(ui::ScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;

 protected:
  virtual std::string navTitle() const = 0;
  virtual std::vector<std::string> titles() const = 0;
  // The bar's frame before it is centred on the view, at top y `top`.
  virtual cg::Rect barFrame(double viewWidth, double top) const = 0;

 private:
  // Adds the view of the child whose page is at rest, once.
  void loadPageAtRest(ui::ScrollView& scrollView);

  std::shared_ptr<ui::View> topView_;
  std::weak_ptr<ui::Button> nowBtn_;
  std::shared_ptr<ui::ScrollView> scrollView_;
  std::shared_ptr<ui::Button> backBtn_;
  std::function<void()> backBlock_;
};
