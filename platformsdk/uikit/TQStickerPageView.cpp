/*
 * Lays out one page of emoji buttons plus a delete button and turns touches into delegate calls.
 * The owner sets pageIndex, then calls configureWithEmojis(), which keeps the page's slice; a
 * button's tag is its index in that slice. Delete runs on a repeating timer from touch down until
 * the touch ends in some way. The buttons' actions capture the page as a plain pointer, so the
 * destructor has to remove them.
 */
#include "platformsdk/uikit/TQStickerPageView.h"

#include <chrono>

#include "platform/uikit/Font.h"
#include "platformsdk/uikit/UIImage+TQColor.h"

TQStickerPageView::TQStickerPageView(cg::Rect frame, const std::string& reuseIdentifier)
    : ui::View(frame), reuseIdentifier_(reuseIdentifier) {
  for (int i = 0; i < kEmojisPerPage; ++i) {
    auto button = std::make_shared<PPButton>(cg::RectZero);
    // didClickEmojiButton() uses this tag as the index into slice_, so tags must follow the button
    // order.
    button->setTag(i);
    button->titleLabel()->setFont(ui::Font::systemFontOfSize(16));
    // The destructor cuts these actions, so `this` is never reached once the page is gone.
    button->addTarget(
        nullptr, [this](ui::Control& sender) { didClickEmojiButton(sender); },
        ui::ControlEventTouchUpInside);
    emojiButtons_.push_back(button);
  }
  deleteButton();
}

void TQStickerPageView::attachButtons() {
  // The delete button is added last, so its having a superview means that the emoji buttons are
  // attached as well.
  if (weak_from_this().expired() || deleteButton()->superview()) return;
  for (const auto& b : emojiButtons_) addSubview(b);
  addSubview(deleteButton());
}

void TQStickerPageView::willMoveToSuperview(const ui::ViewPtr& newSuperview) {
  ui::View::willMoveToSuperview(newSuperview);
  attachButtons();
}

TQStickerPageView::~TQStickerPageView() {
  // The accessors hand the buttons out as shared pointers, so a button can outlive the page while
  // its action still points here.
  for (const auto& b : emojiButtons_) b->removeTarget(nullptr, ui::ControlEventAllEvents);
  if (deleteButton_) deleteButton_->removeTarget(nullptr, ui::ControlEventAllEvents);
  if (deleteEmojiTimer_) deleteEmojiTimer_->invalidate();
}

const std::shared_ptr<ui::Button>& TQStickerPageView::deleteButton() {
  if (!deleteButton_) {
    deleteButton_ = std::make_shared<ui::Button>(cg::RectZero);
    deleteButton_->setImage(TQColor::sdkImageNamed("tq_su_emojiDel.png"), ui::ControlStateNormal);
    deleteButton_->addTarget(
        nullptr, [this](ui::Control& s) { didTouchDownDeleteButton(s); },
        ui::ControlEventTouchDown);
    deleteButton_->addTarget(
        nullptr, [this](ui::Control& s) { didTouchUpInsideDeleteButton(s); },
        ui::ControlEventTouchUpInside);
    deleteButton_->addTarget(
        nullptr, [this](ui::Control& s) { didTouchUpOutsideDeleteButton(s); },
        ui::ControlEventTouchUpOutside);
    // A touch the pages' drag takes over ends without an up event; the repeat must stop then too.
    deleteButton_->addTarget(
        nullptr, [this](ui::Control& s) { didTouchUpOutsideDeleteButton(s); },
        ui::ControlEventTouchCancel);
  }
  return deleteButton_;
}

std::vector<TQEmojiPtr> TQStickerPageView::emojisForEmoji(const std::vector<TQEmojiPtr>& emojis,
                                                          unsigned long page) {
  // A page that starts at or past the end has nothing, also when the count is a multiple of 20.
  std::size_t start = static_cast<std::size_t>(page) * kEmojisPerPage;
  // With 37 emoji, page 0 gets 0 to 19, page 1 gets the 17 from 20 to 36, and page 2 would start
  // at 40 and is empty.
  if (emojis.empty() || start >= emojis.size()) return {};
  std::size_t end = std::min(emojis.size(), start + kEmojisPerPage);
  return std::vector<TQEmojiPtr>(emojis.begin() + static_cast<long>(start),
                                 emojis.begin() + static_cast<long>(end));
}

void TQStickerPageView::configureWithEmojis(const std::vector<TQEmojiPtr>& emojis) {
  emojis_ = emojis;
  slice_ = emojisForEmoji(emojis, pageIndex);
  // Only buttons with an entry in the slice get a title; with 17 entries, buttons 17 to 19 keep
  // what they had. A reused page therefore relies on prepareForReuse() having blanked them. A null
  // entry blanks its button.
  for (std::size_t i = 0; i < slice_.size() && i < emojiButtons_.size(); ++i) {
    emojiButtons_[i]->setTitle(
        slice_[i] ? std::optional<std::string>(slice_[i]->image) : std::nullopt,
        ui::ControlStateNormal);
  }
  setNeedsLayout();
}

// Drops the content but keeps the buttons, their actions and the delegate, so the page only needs
// a new index and configureWithEmojis().
void TQStickerPageView::prepareForReuse() {
  emojis_.clear();
  slice_.clear();
  for (const auto& b : emojiButtons_) {
    b->setTitle(std::nullopt, ui::ControlStateNormal);
    b->setFrame(cg::RectZero);
  }
}

void TQStickerPageView::layoutSubviews() {
  ui::View::layoutSubviews();
  attachButtons();
  double w = bounds().size.width;
  // Seven 32-point columns take 224, and the rest is split into eight equal gaps. At a width of
  // 375 the gap is 18.875; below 224 it turns negative and the columns overlap.
  double d = (w - 224) / 8;
  for (std::size_t i = 0; i < emojiButtons_.size(); ++i) {
    double col = static_cast<double>(i % 7), row = static_cast<double>(i / 7);
    // At that width button 8 is in column 1, row 1, at x = 32 + 37.75 = 69.75 and y = 48.
    emojiButtons_[i]->setFrame(cg::RectMake(col * 32 + d * (col + 1), row * 48, 32, 32));
    // Rows are 48 apart and buttons 32 high, so 8 above and below, and half a gap on either side,
    // make neighbouring touch areas meet.
    emojiButtons_[i]->touchInsets = cg::EdgeInsetsMake(-8, -d / 2, -8, -d / 2);
  }
  // This is the cell that index 20 would have, column 6 of row 2: 375 - 18.875 - 32 = 324.125, the
  // same x as the column formula gives.
  deleteButton()->setFrame(cg::RectMake(w - d - 32, 96, 32, 32));
}

void TQStickerPageView::didClickEmojiButton(ui::Control& sender) {
  long tag = sender.tag();
  // Blank buttons on a short page still receive touches; their tags lie past the slice and are
  // ignored.
  if (tag < 0 || static_cast<std::size_t>(tag) >= slice_.size()) return;
  // Copied out, because the delegate may reconfigure the page during the call and so replace
  // slice_.
  TQEmojiPtr emoji = slice_[static_cast<std::size_t>(tag)];
  auto keep = self();
  if (auto d = delegate()) d->stickerPageViewDidClickEmoji(*this, emoji);
}

void TQStickerPageView::stopTimer() {
  // Invalidate before letting go: dropping the pointer alone does not stop a scheduled timer.
  if (deleteEmojiTimer_) deleteEmojiTimer_->invalidate();
  deleteEmojiTimer_.reset();
}

void TQStickerPageView::didTouchDownDeleteButton(ui::Control&) {
  // Ends an earlier repeat first; otherwise its timer would run on with nothing left here to stop
  // it.
  stopTimer();
  // As a scheduled timer holds its target, the running timer keeps the page until it is stopped.
  auto page = std::static_pointer_cast<TQStickerPageView>(self());
  // The first tick comes after 100 ms, so a quick tap deletes nothing here and gets its one
  // deletion from the touch-up.
  deleteEmojiTimer_ = ns::Timer::scheduledTimer(std::chrono::milliseconds(100), true,
                                                [page] { page->delegateDeleteEmoji(); });
}

void TQStickerPageView::didTouchUpInsideDeleteButton(ui::Control&) {
  // Stopping the timer releases its hold on the page, which could be the last one, so the page is
  // held until the method ends.
  auto keep = self();
  // Adds one deletion to those of the timer: a press of about 250 ms gives two ticks and this one,
  // three in all.
  delegateDeleteEmoji();
  stopTimer();
}

// Lifting outside the button, or losing the touch, ends the repeat without a further deletion.
void TQStickerPageView::didTouchUpOutsideDeleteButton(ui::Control&) { stopTimer(); }

void TQStickerPageView::delegateDeleteEmoji() {
  if (auto d = delegate()) d->stickerPageViewDidClickDeleteButton(*this);
}
