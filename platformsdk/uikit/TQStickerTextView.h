// The input bar's text view: a placeholder shown exactly while the text is empty, the caret kept
// in view as the text grows, and cut and copy that put the plain text (text-backed runs resolved)
// on the general pasteboard.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/Label.h"
#include "platform/uikit/TextView.h"

class TQStickerTextView : public ui::TextView {
 public:
  // Room the placeholder keeps from the edges (top, left, bottom, right).
  static constexpr cg::EdgeInsets retainedContentInsets{8, 4, 8, 4};

  TQStickerTextView() : TQStickerTextView(cg::RectZero) {}
  explicit TQStickerTextView(cg::Rect frame);
  ~TQStickerTextView() override;
  std::string className() const override { return "TQStickerTextView"; }

  void setFont(const ui::Font& font);
  void setText(const std::string& text);
  void setAttributedText(const ui::AttributedString& text);
  const std::shared_ptr<ui::Label>& placeholderLabel();
  std::string placeholder() { return placeholderLabel()->text(); }
  void setPlaceholder(const std::string& placeholder);
  ui::Color placeholderColor() { return placeholderLabel()->textColor(); }
  void setPlaceholderColor(const ui::Color& color) { placeholderLabel()->setTextColor(color); }
  bool verticalCenter = false;

  void showPlaceholderIfNeeded();
  bool shouldShowPlaceholder();
  void showPlaceholder();
  void hidePlaceholder();
  void layoutSubviews() override;
  cg::Rect placeholderFrame();
  void verticalCenterContent();
  void cut();
  void copy();

 private:
  void tq_textDidChange();
  std::shared_ptr<ui::Label> placeholderLabel_;
};
