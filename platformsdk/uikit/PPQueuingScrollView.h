// A paging scroll view that keeps only three pages alive (left, centre, right). It asks its
// delegate for the neighbours of the centre page, rotates the pages after each full-page scroll so
// the same page stays on screen, and keeps pages that leave for reuse, in sets by reuse identifier.
// The content is always three pages wide; insets take a missing neighbour's slot out of reach.
// Layout waits for a width above zero, and a change of width keeps the same page on screen.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/ScrollView.h"

// Adopted by page views.
class PPReusablePage {
 public:
  virtual ~PPReusablePage() = default;
  virtual void prepareForReuse() = 0;
  virtual const std::string& reuseIdentifier() const = 0;
  virtual void setReuseIdentifier(const std::string& identifier) = 0;
  // Never put into a reuse set.
  virtual bool nonreusable() const = 0;
  virtual void setNonreusable(bool nonreusable) = 0;
  virtual bool focused() const = 0;
  virtual void setFocused(bool focused) = 0;
  virtual void didBecomeFocusPage() {}
  virtual void didResignFocusPage() {}
};

class PPQueuingScrollView;

class PPQueuingScrollViewDelegate : public ui::ScrollViewDelegate {
 public:
  virtual ui::ViewPtr queuingScrollViewViewBeforeView(PPQueuingScrollView& scrollView,
                                                      const ui::ViewPtr& view) = 0;
  virtual ui::ViewPtr queuingScrollViewViewAfterView(PPQueuingScrollView& scrollView,
                                                     const ui::ViewPtr& view) = 0;
  virtual void queuingScrollViewChangedFocusView(PPQueuingScrollView&,
                                                 const ui::ViewPtr& previousFocusView) {
    (void)previousFocusView;
  }
};

class PPQueuingScrollView : public ui::ScrollView {
 public:
  PPQueuingScrollView() : PPQueuingScrollView(cg::RectZero) {}
  explicit PPQueuingScrollView(cg::Rect frame);
  std::string className() const override { return "PPQueuingScrollView"; }

  // Makes the page the only one and the centre one; the next layout fetches its neighbours.
  void displayView(const ui::ViewPtr& view);
  // A page from the identifier's set (prepared for reuse), or nullptr.
  ui::ViewPtr reusableViewWithIdentifer(const std::string& identifier);
  void recycleView(const ui::ViewPtr& view);

  void scrollToNextPageAnimated(bool animated);
  void scrollToPreviousPageAnimated(bool animated);
  void locateTargetContentOffset();
  cg::Rect contentBounds() const;
  std::vector<ui::ViewPtr> allViews() const;

  void setFocusView(const ui::ViewPtr& view);
  ui::ViewPtr calculateFocusView() const;
  void layoutSubviews() override;
  cg::Rect centerViewFrameForBounds(cg::Rect bounds) const;
  cg::Rect leftViewFrameForBounds(cg::Rect bounds, cg::Rect centerFrame) const;
  cg::Rect rightViewFrameForBounds(cg::Rect bounds, cg::Rect centerFrame) const;
  void updateForBounds(cg::Rect bounds);
  void updateInsets(cg::Rect bounds, double offsetTranlation, bool initialize);
  ui::ViewPtr viewBeforeCenterView();
  ui::ViewPtr viewAfterCenterView();

  std::shared_ptr<PPQueuingScrollViewDelegate> queuingDelegate() const {
    return queuingDelegate_.lock();
  }
  // Also the scroll view's delegate.
  void setDelegate(const std::shared_ptr<PPQueuingScrollViewDelegate>& d);

  const ui::ViewPtr& leftView() const { return leftView_; }
  const ui::ViewPtr& centerView() const { return centerView_; }
  const ui::ViewPtr& rightView() const { return rightView_; }
  const ui::ViewPtr& focusView() const { return focusView_; }
  long location() const { return location_; }
  cg::Point targetContentOffset() const { return targetContentOffset_; }
  double pagePadding = 15;
  const std::map<std::string, std::vector<ui::ViewPtr>>& reusableViewSets() const {
    return reusableViewSets_;
  }

 protected:
  void contentOffsetDidChange(cg::Point oldValue) override;

 private:
  void scrollBy(double dx, bool animated);
  std::weak_ptr<PPQueuingScrollViewDelegate> queuingDelegate_;
  std::map<std::string, std::vector<ui::ViewPtr>> reusableViewSets_;
  ui::ViewPtr leftView_, centerView_, rightView_, focusView_;
  long location_ = -1;
  double laidOutWidth_ = 0;  // the width the pages and insets were last placed for
  cg::Point targetContentOffset_;
};
