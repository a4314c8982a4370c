/*
 * Shows the emoji catalogue as swipeable pages above a bar with a send button. The constructor
 * copies the catalogue and displays page 0; the scroll view then asks for neighbours through the
 * before and after callbacks, which share one function that reuses or builds pages. Clicks travel
 * from a page to the keyboard and on to its delegate. Subviews are attached later, on the move to
 * a superview or at layout, because that needs an owned keyboard.
 */
#include "platformsdk/uikit/TQStickerKeyboard.h"

#include "platform/foundation/Log.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Device.h"
#include "platform/uikit/Window.h"
#include "platformsdk/uikit/PPGeometry.h"
#include "platformsdk/uikit/TQStickerDataManager.h"
#include "platformsdk/uikit/UIColor+PPAdditions.h"

namespace {
// A text that does not parse gives the clear colour instead of an error.
ui::Color hex(const char* text) {
  return PPAdditions::pp_colorWithRGBString(std::string(text)).value_or(ui::Color::clearColor());
}
}  // namespace

TQStickerKeyboard::TQStickerKeyboard(cg::Rect frame) : ui::View(frame) {
  // Must come before initStickerPageView(), which counts and slices emojis_ to make the first
  // page.
  emojis_ = TQStickerDataManager::sharedInstance()->allEmojis();
  setBackgroundColor(hex("#F4F4F4"));
  initStickerPageView();
}

void TQStickerKeyboard::attachParts() {
  // The scroll view's superview stands for all four parts, as they are added together; this makes
  // repeated calls harmless.
  if (weak_from_this().expired() || queuingScrollView()->superview()) return;
  addSubview(queuingScrollView());
  addSubview(pageControl());
  // Goes in before the send button, because later subviews lie on top and the two overlap.
  addSubview(bottomBGView());
  addSubview(sendButton());
}

void TQStickerKeyboard::willMoveToSuperview(const ui::ViewPtr& newSuperview) {
  ui::View::willMoveToSuperview(newSuperview);
  attachParts();
}

double TQStickerKeyboard::heightThatFits() {
  // At a height of 211 with no inset, the pages span 12 to 144, the indicator 154 to 161, and the
  // bottom bar starts at 167.
  double h = 211;
  if (PPSystemIsAtLeast11()) {
    if (auto d = ui::Application::sharedApplication()->delegate()) {
      if (auto w = d->window()) h += w->safeAreaInsets().bottom;
    }
  }
  return h;
}

const std::shared_ptr<PPQueuingScrollView>& TQStickerKeyboard::queuingScrollView() {
  if (!queuingScrollView_) {
    queuingScrollView_ = std::make_shared<PPQueuingScrollView>(cg::RectZero);
    queuingScrollView_->pagePadding = 0;
    queuingScrollView_->alwaysBounceHorizontal = false;
    // This pointer shares the count of alive_, not of the keyboard, so it can be made during
    // construction and does not keep the keyboard alive.
    queuingScrollView_->setDelegate(std::shared_ptr<PPQueuingScrollViewDelegate>(alive_, this));
  }
  return queuingScrollView_;
}

const std::shared_ptr<ui::PageControl>& TQStickerKeyboard::pageControl() {
  if (!pageControl_) {
    pageControl_ = std::make_shared<ui::PageControl>(cg::RectZero);
    pageControl_->setHidesForSinglePage(true);
    pageControl_->currentPageIndicatorTintColor = hex("#F5A623");
    pageControl_->pageIndicatorTintColor = hex("#BCBCBC");
  }
  return pageControl_;
}

const std::shared_ptr<PPSlideLineButton>& TQStickerKeyboard::sendButton() {
  if (!sendButton_) {
    sendButton_ = std::make_shared<PPSlideLineButton>(cg::RectZero);
    sendButton_->setTitle("发送", ui::ControlStateNormal);
    sendButton_->setTitleColor(hex("#2196F3"), ui::ControlStateNormal);
    sendButton_->setLinePosition(PPSlideLineButton::Left);
    sendButton_->setLineColor(hex("#D1D1D1"));
    // Captured weakly: the button can be held by others and outlive the keyboard, and a strong
    // capture would keep the token alive and defeat the check.
    std::weak_ptr<int> alive = alive_;
    sendButton_->addTarget(
        nullptr,
        [this, alive](ui::Control& sender) {
          if (alive.lock()) sendAction(sender);
        },
        ui::ControlEventTouchUpInside);
  }
  return sendButton_;
}

const std::shared_ptr<ui::View>& TQStickerKeyboard::bottomBGView() {
  if (!bottomBGView_) {
    bottomBGView_ = std::make_shared<ui::View>(cg::RectZero);
    bottomBGView_->setBackgroundColor(ui::Color::whiteColor());
  }
  return bottomBGView_;
}

long TQStickerKeyboard::pageCount() const {
  long n = static_cast<long>(emojis_.size());
  // Rounds up: 37 emoji give 1 + 1 = 2 pages, 40 give 2, and none give 0.
  return n / TQStickerPageView::kEmojisPerPage + (n % TQStickerPageView::kEmojisPerPage ? 1 : 0);
}

void TQStickerKeyboard::initStickerPageView() {
  queuingScrollView()->displayView(
      queuingScrollViewPageViewForStickerAtIndex(*queuingScrollView(), 0));
}

ui::ViewPtr TQStickerKeyboard::queuingScrollViewPageViewForStickerAtIndex(
    PPQueuingScrollView& scrollView, unsigned long index) {
  long count = pageCount();
  pageControl()->setNumberOfPages(count);
  // The comparison is unsigned, so an index that wrapped below zero is refused along with one past
  // the last page.
  if (index >= static_cast<unsigned long>(count)) return nullptr;
  auto page = std::dynamic_pointer_cast<TQStickerPageView>(
      scrollView.reusableViewWithIdentifer(kPageIdentifier));
  if (!page) {
    page = std::make_shared<TQStickerPageView>(kPageIdentifier);
    // Set on new pages only; a reused page keeps its delegate, since prepareForReuse() does not
    // clear it.
    page->setDelegate(std::shared_ptr<TQStickerPageViewDelegate>(alive_, this));
  }
  // The index must be set before configureWithEmojis(), which uses it to choose the page's slice.
  page->pageIndex = index;
  page->configureWithEmojis(emojis_);
  return page;
}

ui::ViewPtr TQStickerKeyboard::queuingScrollViewViewBeforeView(PPQueuingScrollView& scrollView,
                                                               const ui::ViewPtr& view) {
  auto page = std::dynamic_pointer_cast<TQStickerPageView>(view);
  // Asking for the page before the first one wraps to an index no page has, which answers nil.
  unsigned long index = page ? page->pageIndex - 1 : static_cast<unsigned long>(-1);
  return queuingScrollViewPageViewForStickerAtIndex(scrollView, index);
}

ui::ViewPtr TQStickerKeyboard::queuingScrollViewViewAfterView(PPQueuingScrollView& scrollView,
                                                              const ui::ViewPtr& view) {
  auto page = std::dynamic_pointer_cast<TQStickerPageView>(view);
  // A view that is not a sticker page leads to the first page.
  unsigned long index = page ? page->pageIndex + 1 : 0;
  return queuingScrollViewPageViewForStickerAtIndex(scrollView, index);
}

void TQStickerKeyboard::queuingScrollViewChangedFocusView(PPQueuingScrollView& scrollView,
                                                          const ui::ViewPtr&) {
  // Asks the scroll view for its current page, because the view passed in is the previous one.
  if (auto page = std::dynamic_pointer_cast<TQStickerPageView>(scrollView.focusView())) {
    pageControl()->setCurrentPage(static_cast<long>(page->pageIndex));
  }
}

void TQStickerKeyboard::stickerPageViewDidClickEmoji(TQStickerPageView&, const TQEmojiPtr& emoji) {
  // Holds the keyboard through the callback, in which the delegate may drop the last other
  // reference to it.
  auto keep = self();
  auto d = delegate();
  if (!d) return;
  if (d->stickerKeyboardDidClickEmoji(*this, emoji)) ui::Device::currentDevice()->playInputClick();
}

void TQStickerKeyboard::stickerPageViewDidClickDeleteButton(TQStickerPageView&) {
  auto keep = self();
  if (auto d = delegate()) {
    if (d->stickerKeyboardDidClickDeleteButton(*this))
      ui::Device::currentDevice()->playInputClick();
  }
}

void TQStickerKeyboard::sendAction(ui::Control&) {
  auto keep = self();
  ns::log("发送点击");
  if (auto d = delegate()) d->stickerKeyboardDidClickSendButton(*this);
}

void TQStickerKeyboard::layoutSubviews() {
  ui::View::layoutSubviews();
  attachParts();
  double w = bounds().size.width, h = bounds().size.height;
  // The inset lifts the button and extends the bar beneath it: with h = 245 and s = 34 both start
  // at 167, the button is 44 high and the bar 78.
  double s = PPSystemIsAtLeast11() ? safeAreaInsets().bottom : 0;
  auto& scroll = queuingScrollView();
  // One full width per page: two pages at a width of 375 make 750.
  scroll->setContentSize({w * static_cast<double>(pageCount()), 132});
  scroll->setFrame(cg::RectMake(0, 12, w, 132));
  pageControl()->setFrame(cg::RectMake(0, 12 + 132 + 10, w, 7));
  sendButton()->setFrame(cg::RectMake(w - 50, h - 44 - s, 50, 44));
  bottomBGView()->setFrame(cg::RectMake(0, h - 44 - s, w, s + 44));
}
