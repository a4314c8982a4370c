// The emoji keyboard that the comment input bar puts in place of the system keyboard: the
// catalogue in pages of 20 on a queuing scroll view, a page indicator and a send button. It tells
// its delegate of an emoji, a delete and a send, playing the input click for the first two.
#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/PageControl.h"
#include "platform/uikit/View.h"
#include "platformsdk/uikit/PPQueuingScrollView.h"
#include "platformsdk/uikit/PPSlideLineButton.h"
#include "platformsdk/uikit/TQStickerPageView.h"

class TQStickerKeyboard;

class TQStickerKeyboardDelegate {
 public:
  virtual ~TQStickerKeyboardDelegate() = default;
  // Each answers whether it is implemented; the keyboard plays the input click only then.
  virtual bool stickerKeyboardDidClickEmoji(TQStickerKeyboard&, const TQEmojiPtr&) { return false; }
  virtual bool stickerKeyboardDidClickDeleteButton(TQStickerKeyboard&) { return false; }
  virtual bool stickerKeyboardDidClickSendButton(TQStickerKeyboard&) { return false; }
};

class TQStickerKeyboard : public ui::View,
                          public TQStickerPageViewDelegate,
                          public PPQueuingScrollViewDelegate {
 public:
  static constexpr const char* kPageIdentifier = "TQStickerPageView";

  TQStickerKeyboard() : TQStickerKeyboard(cg::RectZero) {}
  explicit TQStickerKeyboard(cg::Rect frame);
  std::string className() const override { return "TQStickerKeyboard"; }

  // 211, plus the bottom safe-area inset of the application delegate's window from system 11 on.
  static double heightThatFits();

  std::shared_ptr<TQStickerKeyboardDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<TQStickerKeyboardDelegate>& d) { delegate_ = d; }

  const std::vector<TQEmojiPtr>& emojis() const { return emojis_; }
  const std::shared_ptr<PPQueuingScrollView>& queuingScrollView();
  const std::shared_ptr<ui::PageControl>& pageControl();
  const std::shared_ptr<PPSlideLineButton>& sendButton();
  const std::shared_ptr<ui::View>& bottomBGView();
  long pageCount() const;

  ui::ViewPtr queuingScrollViewPageViewForStickerAtIndex(PPQueuingScrollView& scrollView,
                                                         unsigned long index);
  ui::ViewPtr queuingScrollViewViewBeforeView(PPQueuingScrollView& scrollView,
                                              const ui::ViewPtr& view) override;
  ui::ViewPtr queuingScrollViewViewAfterView(PPQueuingScrollView& scrollView,
                                             const ui::ViewPtr& view) override;
  void queuingScrollViewChangedFocusView(PPQueuingScrollView& scrollView,
                                         const ui::ViewPtr& previous) override;
  void stickerPageViewDidClickEmoji(TQStickerPageView& page, const TQEmojiPtr& emoji) override;
  void stickerPageViewDidClickDeleteButton(TQStickerPageView& page) override;
  void sendAction(ui::Control& sender);
  void layoutSubviews() override;

 private:
  void initStickerPageView();
  // Subviews are attached once the keyboard is owned (not possible inside the constructor).
  void attachParts();
  void willMoveToSuperview(const ui::ViewPtr& newSuperview) override;
  // Delegate references handed to the scroll view and pages live exactly as long as the keyboard.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::weak_ptr<TQStickerKeyboardDelegate> delegate_;
  std::vector<TQEmojiPtr> emojis_;
  std::shared_ptr<PPQueuingScrollView> queuingScrollView_;
  std::shared_ptr<ui::PageControl> pageControl_;
  std::shared_ptr<PPSlideLineButton> sendButton_;
  std::shared_ptr<ui::View> bottomBGView_;
};
