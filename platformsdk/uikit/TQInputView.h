// The comment input bar: a rounded text field with a placeholder, an emoji button that switches
// between the system keyboard and the emoji keyboard, and a send button. It follows the keyboard up
// and down, grows upwards from one to four lines while editing and collapses to 44 points when
// editing ends. The owner hears of editing and sending through the delegate, reads `plainText`
// and empties the bar with `clearText`; the bar never checks the text itself.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/TextView.h"
#include "platform/uikit/View.h"
#include "platformsdk/uikit/PPButton.h"
#include "platformsdk/uikit/TQStickerKeyboard.h"
#include "platformsdk/uikit/TQStickerTextView.h"

class TQInputView;

enum TQInputKeyboardType : unsigned long {
  TQInputKeyboardTypeNone = 0,
  TQInputKeyboardTypeSystem = 1,
  TQInputKeyboardTypeSticker = 2
};

// Every operation optional.
class TQInputViewDelegate {
 public:
  virtual ~TQInputViewDelegate() = default;
  // nullopt: not implemented (editing may begin).
  virtual std::optional<bool> inputViewShouldBeginEditing(TQInputView&) { return std::nullopt; }
  virtual void inputViewDidEndEditing(TQInputView&) {}
  virtual void inputViewDidChange(TQInputView&) {}
  virtual void inputViewDidClickSendButton(TQInputView&) {}
};

class TQInputView : public ui::View, public ui::TextViewDelegate, public TQStickerKeyboardDelegate {
 public:
  static constexpr double kCollapsedHeight = 44;

  TQInputView() : TQInputView(cg::RectZero) {}
  explicit TQInputView(cg::Rect frame);
  ~TQInputView() override;
  std::string className() const override { return "TQInputView"; }

  std::shared_ptr<TQInputViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<TQInputViewDelegate>& d) { delegate_ = d; }

  const std::shared_ptr<TQStickerTextView>& textView();
  const std::shared_ptr<ui::View>& bottomBGView();
  const std::shared_ptr<PPButton>& emojiBtn();
  const std::shared_ptr<ui::Button>& sendBtn();
  const std::shared_ptr<ui::View>& bgView();
  const std::shared_ptr<TQStickerKeyboard>& stickerKeyboard();
  bool keepsPreModeTextViewWillEdited() const { return keepsPreMode_; }
  unsigned long keyboardType() const { return keyboardType_; }

  std::string plainText() const;
  void clearText();
  double heightThatFits();
  double heightWithLine(int lines);
  void setFrame(cg::Rect frame, bool animated);
  bool isFirstResponder() const;
  bool resignFirstResponder() override;

  void setFrame(cg::Rect frame) override;
  void layoutSubviews() override;
  // Draws the bar's own content (its one-pixel "#D2D2D2" top border) into a context whose user
  // space is the bar's (origin top left).
  void drawInContext(cg::BitmapContext& context) const;
  void willMoveToSuperview(const ui::ViewPtr& newSuperview) override;
  bool pointInside(cg::Point p, const ui::Event* event) const override;
  void touchesBegan(const ui::Touches& touches, const ui::Event* event) override;

  // Text-view delegate.
  std::optional<bool> textViewShouldBeginEditing(ui::TextView& textView) override;
  std::optional<bool> textViewShouldChangeTextInRange(ui::TextView& textView, ui::Range range,
                                                      const std::string& text) override;
  void textViewDidEndEditing(ui::TextView& textView) override;
  void textViewDidChange(ui::TextView& textView) override;

  // Emoji-keyboard delegate.
  bool stickerKeyboardDidClickEmoji(TQStickerKeyboard& keyboard, const TQEmojiPtr& emoji) override;
  bool stickerKeyboardDidClickDeleteButton(TQStickerKeyboard& keyboard) override;
  bool stickerKeyboardDidClickSendButton(TQStickerKeyboard& keyboard) override;

  void toggleKeyboardDidClick(ui::Control& sender);
  void doSendBtnClick();
  void changeKeyboardTo(unsigned long type);
  void refreshTextUI();
  cg::Rect frameSendBtn();
  cg::Rect frameEmojiBtn();
  cg::Rect frameTextView();
  cg::Rect frameBgView();
  void keyboardWillShow(const ns::Notification& notification);
  void keyboardWillHide(const ns::Notification& notification);

 private:
  void attachParts();
  void sendToDelegate();
  double bottomSafeInset(const ui::ViewPtr& view) const;
  // Delegate references handed to the text view and the keyboard live exactly as long as the bar.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::weak_ptr<TQInputViewDelegate> delegate_;
  std::shared_ptr<TQStickerTextView> textView_;
  std::shared_ptr<ui::View> bottomBGView_;
  std::shared_ptr<PPButton> emojiBtn_;
  std::shared_ptr<ui::Button> sendBtn_;
  std::shared_ptr<ui::View> bgView_;
  std::shared_ptr<TQStickerKeyboard> stickerKeyboard_;
  bool keepsPreMode_ = true;
  unsigned long keyboardType_ = TQInputKeyboardTypeSystem;
};
