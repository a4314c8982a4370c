// One page of the emoji keyboard: 20 emoji buttons on a 7 x 3 grid whose last cell is a delete
// button. Holding delete repeats it every 0.1 s until the finger lifts. Reused by the queuing
// scroll view under the identifier "TQStickerPageView".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/uikit/Button.h"
#include "platformsdk/uikit/PPButton.h"
#include "platformsdk/uikit/PPQueuingScrollView.h"
#include "platformsdk/uikit/TQEmoji.h"

class TQStickerPageView;

class TQStickerPageViewDelegate {
 public:
  virtual ~TQStickerPageViewDelegate() = default;
  virtual void stickerPageViewDidClickEmoji(TQStickerPageView&, const TQEmojiPtr&) {}
  virtual void stickerPageViewDidClickDeleteButton(TQStickerPageView&) {}
};

class TQStickerPageView : public ui::View, public PPReusablePage {
 public:
  static constexpr int kEmojisPerPage = 20;

  explicit TQStickerPageView(cg::Rect frame) : TQStickerPageView(frame, "") {}
  explicit TQStickerPageView(const std::string& reuseIdentifier)
      : TQStickerPageView(cg::RectZero, reuseIdentifier) {}
  TQStickerPageView(cg::Rect frame, const std::string& reuseIdentifier);
  ~TQStickerPageView() override;
  std::string className() const override { return "TQStickerPageView"; }

  unsigned long pageIndex = 0;
  std::shared_ptr<TQStickerPageViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<TQStickerPageViewDelegate>& d) { delegate_ = d; }

  void configureWithEmojis(const std::vector<TQEmojiPtr>& emojis);
  // The page's slice of the catalogue; empty for an empty catalogue or a page past its end.
  static std::vector<TQEmojiPtr> emojisForEmoji(const std::vector<TQEmojiPtr>& emojis,
                                                unsigned long atPage);

  void prepareForReuse() override;
  const std::string& reuseIdentifier() const override { return reuseIdentifier_; }
  void setReuseIdentifier(const std::string& identifier) override { reuseIdentifier_ = identifier; }
  bool nonreusable() const override { return nonreusable_; }
  void setNonreusable(bool n) override { nonreusable_ = n; }
  bool focused() const override { return focused_; }
  void setFocused(bool f) override { focused_ = f; }

  void layoutSubviews() override;
  void didClickEmojiButton(ui::Control& sender);
  void didTouchDownDeleteButton(ui::Control& sender);
  void didTouchUpInsideDeleteButton(ui::Control& sender);
  void didTouchUpOutsideDeleteButton(ui::Control& sender);
  void delegateDeleteEmoji();

  const std::vector<std::shared_ptr<PPButton>>& emojiButtons() const { return emojiButtons_; }
  const std::vector<TQEmojiPtr>& emojis() const { return emojis_; }
  const std::shared_ptr<ui::Button>& deleteButton();
  const ns::TimerPtr& deleteEmojiTimer() const { return deleteEmojiTimer_; }

 private:
  void stopTimer();
  // Subviews are attached once the page is owned (not possible inside the constructor).
  void attachButtons();
  void willMoveToSuperview(const ui::ViewPtr& newSuperview) override;
  std::weak_ptr<TQStickerPageViewDelegate> delegate_;
  std::string reuseIdentifier_;
  bool nonreusable_ = false;
  bool focused_ = false;
  std::vector<std::shared_ptr<PPButton>> emojiButtons_;
  std::vector<TQEmojiPtr> emojis_;
  std::vector<TQEmojiPtr> slice_;
  std::shared_ptr<ui::Button> deleteButton_;
  ns::TimerPtr deleteEmojiTimer_;
};
