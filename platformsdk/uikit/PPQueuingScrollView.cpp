/*
 * Shows a row of pages through three slots and keeps the visible page in the middle one. A change
 * of the content offset asks for layout; layout lets updateForBounds rotate the slots once a whole
 * page has been crossed and then works out the focus page. displayView resets location_ to -1,
 * which makes the next layout with a real width fetch both neighbours and put the offset at one
 * width. Slots, frames, insets and offset depend on each other, so a rotation changes them
 * together in one pass.
 */
#include "platformsdk/uikit/PPQueuingScrollView.h"

#include <algorithm>

namespace {
PPReusablePage* asPage(const ui::ViewPtr& view) {
  return dynamic_cast<PPReusablePage*>(view.get());
}
}  // namespace

PPQueuingScrollView::PPQueuingScrollView(cg::Rect frame) : ui::ScrollView(frame) {
  showsHorizontalScrollIndicator = false;
  showsVerticalScrollIndicator = false;
  setPagingEnabled(true);
  setContentSize({3 * frame.size.width, frame.size.height});
  pagePadding = 15;
  location_ = -1;
}

void PPQueuingScrollView::setDelegate(const std::shared_ptr<PPQueuingScrollViewDelegate>& d) {
  queuingDelegate_ = d;
  ui::ScrollView::setDelegate(d);
}

void PPQueuingScrollView::contentOffsetDidChange(cg::Point) { setNeedsLayout(); }

void PPQueuingScrollView::displayView(const ui::ViewPtr& view) {
  // The focus change below calls the delegate, which could let go of this view; the local
  // reference keeps it alive until the end.
  auto keep = self();
  if (leftView_) {
    recycleView(leftView_);
    leftView_->removeFromSuperview();
    leftView_.reset();
  }
  if (rightView_) {
    recycleView(rightView_);
    rightView_->removeFromSuperview();
    rightView_.reset();
  }
  location_ = -1;
  if (centerView_) {
    recycleView(centerView_);
    centerView_->removeFromSuperview();
  }
  centerView_ = view;
  if (view) addSubview(view);
  setFocusView(view);
  setContentOffset({bounds().size.width, 0});
  setNeedsLayout();
}

ui::ViewPtr PPQueuingScrollView::reusableViewWithIdentifer(const std::string& identifier) {
  auto it = reusableViewSets_.find(identifier);
  if (it == reusableViewSets_.end() || it->second.empty()) return nullptr;
  ui::ViewPtr view = it->second.back();
  it->second.pop_back();
  if (auto page = asPage(view)) page->prepareForReuse();
  return view;
}

void PPQueuingScrollView::recycleView(const ui::ViewPtr& view) {
  auto page = asPage(view);
  if (!page || page->reuseIdentifier().empty() || page->nonreusable()) return;
  auto& set = reusableViewSets_[page->reuseIdentifier()];
  // A page already in the set is not added again, or it could be handed out twice.
  if (std::find(set.begin(), set.end(), view) == set.end()) set.push_back(view);
}

void PPQueuingScrollView::scrollBy(double dx, bool animated) {
  double w = bounds().size.width;
  double x = contentOffset().x;
  // Between two pages, as during a drag, the request is dropped; otherwise the target would not
  // fall on a page edge.
  if (x != 0 && x != w && x != 2 * w) return;
  targetContentOffset_ = {x + dx, contentOffset().y};
  setContentOffset(targetContentOffset_, animated);
}

void PPQueuingScrollView::scrollToNextPageAnimated(bool animated) {
  scrollBy(bounds().size.width, animated);
}
void PPQueuingScrollView::scrollToPreviousPageAnimated(bool animated) {
  scrollBy(-bounds().size.width, animated);
}
void PPQueuingScrollView::locateTargetContentOffset() { setContentOffset(targetContentOffset_); }

cg::Rect PPQueuingScrollView::contentBounds() const {
  return cg::RectMake(0, 0, bounds().size.width - 2 * pagePadding, bounds().size.height);
}

std::vector<ui::ViewPtr> PPQueuingScrollView::allViews() const {
  std::vector<ui::ViewPtr> out;
  for (const auto& v : {leftView_, centerView_, rightView_}) {
    if (v) out.push_back(v);
  }
  return out;
}

void PPQueuingScrollView::setFocusView(const ui::ViewPtr& view) {
  if (view == focusView_) return;
  ui::ViewPtr previous = focusView_;
  if (auto page = asPage(previous)) {
    page->setFocused(false);
    page->didResignFocusPage();
  }
  if (auto page = asPage(view)) {
    page->setFocused(true);
    page->didBecomeFocusPage();
  }
  // Stored before the delegate is told, so focusView() already gives the new page while the old
  // one comes as the argument.
  focusView_ = view;
  if (auto d = queuingDelegate()) d->queuingScrollViewChangedFocusView(*this, previous);
}

ui::ViewPtr PPQueuingScrollView::calculateFocusView() const {
  double w = bounds().size.width;
  double x = contentOffset().x;
  ui::ViewPtr chosen = centerView_;
  // At a width of 320 the left page has focus below 160 and the right one above 480; an absent
  // neighbour leaves the focus on the centre page.
  if (x < 0.5 * w) {
    chosen = leftView_;
  } else if (x > 1.5 * w) {
    chosen = rightView_;
  }
  return chosen ? chosen : centerView_;
}

void PPQueuingScrollView::layoutSubviews() {
  auto keep = self();
  ui::ScrollView::layoutSubviews();
  setContentSize({3 * bounds().size.width, bounds().size.height});
  updateForBounds(bounds());
  setFocusView(calculateFocusView());
}

cg::Rect PPQueuingScrollView::centerViewFrameForBounds(cg::Rect b) const {
  double w = b.size.width;
  return cg::RectMake(w + pagePadding, 0, w - 2 * pagePadding, b.size.height);
}

cg::Rect PPQueuingScrollView::leftViewFrameForBounds(cg::Rect b, cg::Rect c) const {
  c.origin.x -= b.size.width;
  return c;
}

cg::Rect PPQueuingScrollView::rightViewFrameForBounds(cg::Rect b, cg::Rect c) const {
  c.origin.x += b.size.width;
  return c;
}

ui::ViewPtr PPQueuingScrollView::viewBeforeCenterView() {
  auto d = queuingDelegate();
  return d ? d->queuingScrollViewViewBeforeView(*this, centerView_) : nullptr;
}

ui::ViewPtr PPQueuingScrollView::viewAfterCenterView() {
  auto d = queuingDelegate();
  return d ? d->queuingScrollViewViewAfterView(*this, centerView_) : nullptr;
}

void PPQueuingScrollView::updateForBounds(cg::Rect b) {
  if (!centerView_) return;
  double w = b.size.width;
  // With no width every offset is both "a page left" and "a page right": a layout then would
  // rotate the centre page away. Wait for a real width.
  if (w <= 0) return;
  double x = b.origin.x;
  cg::Rect centre = centerViewFrameForBounds(b);
  cg::Rect left = leftViewFrameForBounds(b, centre);
  cg::Rect right = rightViewFrameForBounds(b, centre);
  bool changed = true;
  double translation = 0;
  bool first = false;
  if (location_ == -1) {
    leftView_ = viewBeforeCenterView();
    rightView_ = viewAfterCenterView();
    if (leftView_) addSubview(leftView_);
    if (rightView_) addSubview(rightView_);
    first = true;
  } else if (laidOutWidth_ > 0 && w != laidOutWidth_) {
    // The width changed: the same slot stays on screen at the new width, and the insets follow.
    translation = x / laidOutWidth_ * w - x;
  } else if (x >= 2 * w) {
    // The leaving page goes into its set before the delegate is asked, so the delegate can take it
    // straight back for the new neighbour.
    recycleView(leftView_);
    // With one view on both sides, it is about to become the centre page and has to stay in place.
    if (leftView_ && leftView_ != rightView_) leftView_->removeFromSuperview();
    leftView_ = centerView_;
    centerView_ = rightView_;
    rightView_ = viewAfterCenterView();
    if (rightView_) addSubview(rightView_);
    // At a width of 320 an offset of 640 goes back to 320, where the same page now sits in the
    // centre slot.
    translation = -w;
  } else if (x <= 0) {
    recycleView(rightView_);
    if (rightView_ && rightView_ != leftView_) rightView_->removeFromSuperview();
    rightView_ = centerView_;
    centerView_ = leftView_;
    leftView_ = viewBeforeCenterView();
    if (leftView_) addSubview(leftView_);
    translation = w;
  } else {
    changed = false;
  }
  if (leftView_) leftView_->setFrame(left);
  if (centerView_) centerView_->setFrame(centre);
  if (rightView_) rightView_->setFrame(right);
  if (changed) {
    laidOutWidth_ = w;
    updateInsets(b, translation, first);
  }
}

void PPQueuingScrollView::updateInsets(cg::Rect b, double offsetTranlation, bool initialize) {
  double w = b.size.width;
  bool hasLeft = leftView_ != nullptr, hasRight = rightView_ != nullptr;
  // A left inset of -w makes w the smallest offset, and a right inset of -w makes w the largest
  // (3w - w - w), so the range ends at the centre slot.
  cg::EdgeInsets insets{0, hasLeft ? 10 * w : -w, 0, hasRight ? 10 * w : -w};
  setContentInset(insets);
  if (!hasLeft && hasRight) {
    location_ = 1;
  } else if (hasLeft && hasRight) {
    location_ = 2;
  } else if (hasLeft) {
    location_ = 3;
  } else {
    location_ = 0;
  }
  setContentOffset({initialize ? w : b.origin.x + offsetTranlation, 0});
}
