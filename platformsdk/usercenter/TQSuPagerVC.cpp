/*
 * Shows several child controllers side by side in a paging scroll view, under a bar with one
 * button per title. A tap on a button selects it and scrolls to its page; a swipe goes the other
 * way and selects the button of the page it stopped on. Both ways end in loadPageAtRest, which
 * creates a child's view the first time its page comes to rest. The button tags link the two, as
 * kButtonTagBase plus the page index, so titles and child controllers must be in the same order.
 */
#include "platformsdk/usercenter/TQSuPagerVC.h"

#include <cmath>

#include "platform/uikit/Application.h"
#include "platform/uikit/BarButtonItem.h"
#include "platform/uikit/NavigationController.h"
#include "platform/uikit/Window.h"
#include "platformsdk/core/KPTHelperBtn.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/uikit/PPGeometry.h"
#include "platformsdk/uikit/UIColor+XTExtention.h"
#include "platformsdk/uikit/UIImage+TQColor.h"
#include "platformsdk/usercenter/TQSuPagedListVC.h"

void TQSuPagerVC::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  navigationItem()->setTitle(navTitle());
  navigationItem()->setLeftBarButtonItem(std::make_shared<ui::BarButtonItem>(backBtn()));
  view()->setBackgroundColor(XTExtention::colorWithHexString("#F9F9F9"));
  view()->addSubview(topView());
  // The children must be added before scrollView() is first called, because that call loads the
  // first page from them; otherwise the first page would start out blank.
  addVcs();
  view()->addSubview(scrollView());
}

const std::shared_ptr<ui::View>& TQSuPagerVC::topView() {
  if (topView_) return topView_;
  const double width = view()->bounds().size.width;
  // The values 109 and 85 are the 88 and 64 of navigationBottom plus 21, the same gap that
  // scrollView() leaves below the bar.
  cg::Rect frame = barFrame(width, TQSuPagedListVC::hasBottomInset() ? 109 : 85);
  // Centres the bar whatever x barFrame gave it: a bar 300 wide in a view of 375 starts at 37.5.
  frame.origin.x = (width - frame.size.width) / 2;
  topView_ = std::make_shared<ui::View>(frame);
  topView_->setBackgroundColor(ui::Color::whiteColor());
  topView_->layer()->borderWidth = 1;
  topView_->layer()->borderColor =
      static_cast<const cg::Color&>(XTExtention::colorWithHexString("6137E7"));
  topView_->layer()->cornerRadius = 18;
  topView_->setClipsToBounds(true);
  const auto names = titles();
  // Three titles on a bar 300 wide get 100 each. Without titles the width is 0, which avoids a
  // division by zero.
  const double w = names.empty() ? 0 : frame.size.width / static_cast<double>(names.size());
  std::weak_ptr<TQSuPagerVC> weak = std::static_pointer_cast<TQSuPagerVC>(self());
  for (std::size_t i = 0; i < names.size(); ++i) {
    auto button = std::make_shared<ui::Button>(cg::Rect{w * static_cast<double>(i), 0, w, 36});
    button->setTag(kButtonTagBase + static_cast<long>(i));
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(14));
    button->setTitle(names[i], ui::ControlStateNormal);
    button->setTitleColor(XTExtention::colorWithHexString("#333333"), ui::ControlStateNormal);
    button->setTitleColor(ui::Color::whiteColor(), ui::ControlStateSelected);
    button->setBackgroundImage(TQColor::imageWithColor(ui::Color::whiteColor()),
                               ui::ControlStateNormal);
    button->setBackgroundImage(TQColor::imageWithColor(XTExtention::colorWithHexString("6137E7")),
                               ui::ControlStateSelected);
    button->addTarget(
        nullptr,
        [weak](ui::Control& sender) {
          if (auto me = weak.lock())
            me->doBtnClick(std::static_pointer_cast<ui::Button>(sender.self()));
        },
        ui::ControlEventTouchUpInside);
    // The first button starts selected without a scroll, which matches the scroll view's initial
    // offset of 0.
    if (i == 0) {
      button->setSelected(true);
      nowBtn_ = button;
    }
    topView_->addSubview(button);
  }
  return topView_;
}

const std::shared_ptr<ui::ScrollView>& TQSuPagerVC::scrollView() {
  if (scrollView_) return scrollView_;
  const cg::Rect bounds = view()->bounds();
  const cg::Rect bar = topView()->frame();
  // The scroll view fills what is left under the bar. In a view 667 high without a bottom inset, a
  // bar ending at 121 gives top 142 and height 667 - 142 - 49 = 476.
  const double top = bar.origin.y + bar.size.height + 21;
  const double bottom = TQSuPagedListVC::hasBottomInset() ? 83 : 49;
  scrollView_ = std::make_shared<ui::ScrollView>(
      cg::Rect{0, top, bounds.size.width, bounds.size.height - top - bottom});
  // One view width per title; the height of 0 leaves nothing to scroll vertically.
  scrollView_->setContentSize({bounds.size.width * static_cast<double>(titles().size()), 0});
  scrollView_->showsHorizontalScrollIndicator = false;
  scrollView_->setBackgroundColor(ui::Color::clearColor());
  scrollView_->setPagingEnabled(true);
  scrollView_->bounces = false;
  auto me = std::static_pointer_cast<TQSuPagerVC>(self());
  scrollView_->setDelegate(std::shared_ptr<ui::ScrollViewDelegate>(me, me.get()));
  // No scroll has ended yet, so neither delegate method would load the page that is visible at the
  // start.
  loadPageAtRest(*scrollView_);
  return scrollView_;
}

const std::shared_ptr<ui::Button>& TQSuPagerVC::backBtn() {
  if (backBtn_) return backBtn_;
  backBtn_ = std::make_shared<ui::Button>(cg::Rect{0, 0, 25, 25});
  backBtn_->setImage(TQColor::sdkImageNamed("TQ_nav_back.png"), ui::ControlStateNormal);
  std::weak_ptr<TQSuPagerVC> weak = std::static_pointer_cast<TQSuPagerVC>(self());
  backBtn_->addTarget(
      nullptr,
      [weak](ui::Control&) {
        if (auto me = weak.lock()) me->goBack();
      },
      ui::ControlEventTouchUpInside);
  return backBtn_;
}

void TQSuPagerVC::goBack() {
  // A tab root cannot close the user centre by dismissing its navigation controller: the tab
  // container ignores that, and its window would stay over the game. Its back road closes both.
  if (backBlock_) {
    backBlock_();
    return;
  }
  auto navigation = navigationController();
  if (!navigation) return;
  // The completion captures nothing of the controller, which may be gone by the time it runs.
  navigation->dismissViewControllerAnimated(true, [] {
    if (!ShareVale::sharedInstance()->isHideSuspend) KPTHelperBtn::show();
  });
}

// A tap on the current button does nothing. Otherwise the selection changes at once and the page
// follows with an animation: at width 375 the button with tag kButtonTagBase + 2 scrolls to x 750.
// The page's view is loaded when that animation ends, in scrollViewDidEndScrollingAnimation.
void TQSuPagerVC::doBtnClick(const std::shared_ptr<ui::Button>& button) {
  auto now = nowBtn_.lock();
  if (!button || button == now) return;
  button->setSelected(true);
  if (now) now->setSelected(false);
  nowBtn_ = button;
  auto pager = scrollView();
  const double x = pager->bounds().size.width * static_cast<double>(button->tag() - kButtonTagBase);
  pager->setContentOffset({x, pager->contentOffset().y}, true);
}

void TQSuPagerVC::loadPageAtRest(ui::ScrollView& pager) {
  const double width = pager.bounds().size.width;
  // Before layout the width can be 0, and the division below would have no usable result.
  if (!(width > 0)) return;
  const double page = std::floor(pager.contentOffset().x / width);
  const auto& children = childViewControllers();
  // Checked as a double, before the cast to an index, so an offset outside the children is
  // ignored.
  if (page < 0 || page >= static_cast<double>(children.size())) return;
  const auto& child = children[static_cast<std::size_t>(page)];
  // Asked before view() is called, since view() itself loads the view. A page visited earlier
  // keeps its view and its place.
  if (child->isViewLoaded()) return;
  auto childView = child->view();
  childView->setFrame({pager.contentOffset().x, 0, width, pager.bounds().size.height});
  pager.addSubview(childView);
}

void TQSuPagerVC::scrollViewDidEndScrollingAnimation(ui::ScrollView& pager) {
  loadPageAtRest(pager);
}

// Runs after a swipe, when the bar does not yet show the new page. At width 375 an offset of 750
// gives page 2 and so the third button. If the swipe fell back to the same page, doBtnClick finds
// its button already current and returns.
void TQSuPagerVC::scrollViewDidEndDecelerating(ui::ScrollView& pager) {
  loadPageAtRest(pager);
  const double width = pager.bounds().size.width;
  if (!(width > 0)) return;
  const long page = static_cast<long>(std::floor(pager.contentOffset().x / width));
  if (auto button =
          std::dynamic_pointer_cast<ui::Button>(topView()->viewWithTag(kButtonTagBase + page)))
    doBtnClick(button);
}
