// The user-agreement and privacy consent dialog: a fixed text with four links to the agreement
// pages, an agree and a refuse button. Consent is remembered in user defaults and never cleared;
// once given, the dialog is not shown again and the agree callback runs at once. Refusing only
// reports it (the caller decides to end the application). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/TextView.h"
#include "platform/uikit/View.h"

namespace ui {
class Button;
class Label;
}  // namespace ui

class ZUProtocolAlertView : public ui::View, public ui::TextViewDelegate {
 public:
  static constexpr const char* kAgreeKey = "ZUNSUSERDAFAULTS_PROTOCOL_AGREE";
  // The body text.
  static const std::string& defaultContent();

  // Use create(): the card is built once the object is shared.
  ZUProtocolAlertView();
  static std::shared_ptr<ZUProtocolAlertView> create();
  std::string className() const override { return "ZUProtocolAlertView"; }

  void showAlertCancelAction(std::function<void()> cancel, std::function<void()> agree);
  void dismissAlertView(ui::Button& button);

  std::optional<bool> textViewShouldInteractWithURL(ui::TextView&, const std::string& url, ui::Range,
                                                    ui::TextItemInteraction) override;

  // 0 for an empty text, else the laid-out height (line spacing 5, system font 13) plus 1.
  static double calculateHeightWithString(const std::string& text, double width);

  const std::shared_ptr<ui::View>& contentView() const { return contentView_; }
  const std::shared_ptr<ui::TextView>& textView() const { return textView_; }
  const std::shared_ptr<ui::Label>& titleL() const { return titleL_; }
  const std::shared_ptr<ui::Button>& agreeBtn() const { return agreeBtn_; }
  const std::shared_ptr<ui::Button>& diagreeBtn() const { return diagreeBtn_; }
  const std::string& contentStr() const { return contentStr_; }
  void setContentStr(std::string text) { contentStr_ = std::move(text); }
  double textHeight() const { return textHeight_; }

 private:
  void build();
  void setFrame();
  ui::AttributedString attributedContent() const;

  std::shared_ptr<ui::View> contentView_;
  std::shared_ptr<ui::TextView> textView_;
  std::shared_ptr<ui::Label> titleL_;
  std::shared_ptr<ui::Button> agreeBtn_;
  std::shared_ptr<ui::Button> diagreeBtn_;
  std::function<void()> agreeActionBlock_;
  std::function<void()> disagreeActionBlock_;
  std::string contentStr_;
  double textHeight_ = 0;
};
