// A label: text or attributed text, font, colour, alignment, number of lines and line breaking.
// Its fitting size comes from the text metrics service, rounded up to the screen's pixel grid.
#pragma once

#include <optional>
#include <string>

#include "platform/uikit/AttributedString.h"
#include "platform/uikit/View.h"

namespace ui {

class Label : public View {
 public:
  Label() : Label(cg::RectZero) {}
  explicit Label(cg::Rect frame);
  std::string className() const override { return "UILabel"; }

  const std::string& text() const { return text_; }
  void setText(const std::string& text);
  // The attributed text, or the plain text with the label's font, colour and alignment.
  AttributedString attributedText() const;
  void setAttributedText(const std::optional<AttributedString>& text);
  bool hasAttributedText() const { return attributed_.has_value(); }

  const Font& font() const { return font_; }
  void setFont(const Font& f);
  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& c) { textColor_ = c; }
  TextAlignment textAlignment() const { return alignment_; }
  void setTextAlignment(TextAlignment a) { alignment_ = a; }
  int numberOfLines() const { return lines_; }
  void setNumberOfLines(int n);
  LineBreakMode lineBreakMode() const { return breakMode_; }
  void setLineBreakMode(LineBreakMode m);
  // Whether the code chose the line-break mode rather than leaving the default: layout checks let
  // only a chosen truncating mode cut text with an ellipsis (a label left at the default is
  // expected to fit its text).
  bool hasChosenLineBreakMode() const { return breakModeChosen_; }
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool a) { adjustsFontSize_ = a; }
  double minimumScaleFactor() const { return minimumScaleFactor_; }
  void setMinimumScaleFactor(double f) { minimumScaleFactor_ = f; }
  double preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
  void setPreferredMaxLayoutWidth(double w) { preferredMaxLayoutWidth_ = w; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  bool isHighlighted() const { return highlighted_; }
  void setHighlighted(bool h) { highlighted_ = h; }
  const std::optional<Color>& highlightedTextColor() const { return highlightedTextColor_; }
  void setHighlightedTextColor(std::optional<Color> c) { highlightedTextColor_ = std::move(c); }

  // Wraps at size.width unless the label has one line; a line limit caps the height.
  cg::Size sizeThatFits(cg::Size size) const override;
  cg::Size intrinsicContentSize() const override;
  // The rectangle the text takes in the bounds with a line limit (0: none).
  virtual cg::Rect textRectForBounds(cg::Rect bounds, int numberOfLines) const;
  virtual void drawTextInRect(cg::Rect rect) { (void)rect; }
  void drawRect(cg::Rect rect) override;
  // The laid-out lines in the current bounds.
  TextMetrics::Layout textLayout() const;

 private:
  std::string text_;
  std::optional<AttributedString> attributed_;
  Font font_ = Font::systemFontOfSize(17);
  Color textColor_ = Color::blackColor();
  TextAlignment alignment_ = TextAlignment::Natural;
  int lines_ = 1;
  LineBreakMode breakMode_ = LineBreakMode::ByTruncatingTail;
  bool breakModeChosen_ = false;
  bool adjustsFontSize_ = false;
  double minimumScaleFactor_ = 0;
  double preferredMaxLayoutWidth_ = 0;
  bool enabled_ = true;
  bool highlighted_ = false;
  std::optional<Color> highlightedTextColor_;
};

// Rounds a length up to the main screen's pixel grid.
double ceilToPixel(double v);
cg::Size ceilToPixel(cg::Size s);

}  // namespace ui
