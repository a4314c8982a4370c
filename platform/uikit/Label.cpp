/*
 * Measures a label's text by handing its attributed form to TextMetrics::layout. attributedText()
 * is the common source, so plain and attributed text take the same path through the sizing and
 * drawing methods. A layout width of 0 means no wrapping, which is what a one-line label uses.
 * Fitting sizes are then rounded up to whole pixels.
 */
#include "platform/uikit/Label.h"

#include <cmath>
#include <limits>

#include "platform/uikit/Screen.h"

namespace ui {

// At scale 2, 20.3 becomes ceil(40.6) / 2 = 20.5, while 20.5 stays as it is.
double ceilToPixel(double v) {
  double scale = Screen::mainScreen()->scale();
  if (scale <= 0) scale = 1;
  // A small tolerance keeps exact values (20.4 * 2 = 40.8000001) from stepping up a pixel.
  return std::ceil(v * scale - 1e-9) / scale;
}
cg::Size ceilToPixel(cg::Size s) { return {ceilToPixel(s.width), ceilToPixel(s.height)}; }

Label::Label(cg::Rect frame) : View(frame) { setDefaultInteraction(false); }

void Label::setText(const std::string& text) {
  text_ = text;
  // Attributed text takes precedence in attributedText(), so it must go or the new plain text
  // would not show.
  attributed_.reset();
  setNeedsDisplay();
  setNeedsLayout();
}

AttributedString Label::attributedText() const {
  // Returned as set: the label's own font, colour, alignment and break mode are not merged in.
  if (attributed_) return *attributed_;
  ParagraphStyle style;
  style.alignment = alignment_;
  style.lineBreakMode = breakMode_;
  return AttributedString(text_, {{FontAttributeName, font_}, {ForegroundColorAttributeName, textColor_},
                                  {ParagraphStyleAttributeName, style}});
}

void Label::setAttributedText(const std::optional<AttributedString>& text) {
  attributed_ = text;
  // Clearing the attributed text also empties the plain text, so an earlier string does not come
  // back.
  text_ = text ? text->string() : std::string();
  setNeedsDisplay();
  setNeedsLayout();
}

void Label::setFont(const Font& f) {
  font_ = f;
  setNeedsDisplay();
}

void Label::setNumberOfLines(int n) {
  // Negative counts become 0, meaning no limit.
  lines_ = std::max(0, n);
  setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode m) {
  breakMode_ = m;
  // Set even if the mode equals the default, since the choice itself is what is recorded.
  breakModeChosen_ = true;
  setNeedsDisplay();
}

namespace {
double lineSpacingOf(const AttributedString& s) {
  // Empty text has no character at index 0 to ask. Otherwise the first character's paragraph style
  // speaks for the whole text.
  if (s.length() == 0) return 0;
  const AttributeValue* v = s.attributeAtIndex(ParagraphStyleAttributeName, 0);
  if (v && std::holds_alternative<ParagraphStyle>(*v)) return std::get<ParagraphStyle>(*v).lineSpacing;
  return 0;
}
}  // namespace

cg::Size Label::sizeThatFits(cg::Size size) const {
  AttributedString s = attributedText();
  if (s.length() == 0) return {0, 0};
  double width = lines_ == 1 ? 0 : size.width;
  // Truncating modes are measured as word wrapping; only character wrapping is passed through.
  LineBreakMode mode = breakMode_ == LineBreakMode::ByCharWrapping ? breakMode_ : LineBreakMode::ByWordWrapping;
  TextMetrics::Layout l = TextMetrics::layout(s, width, lines_, mode, lineSpacingOf(s), font_);
  return ceilToPixel(l.size);
}

cg::Size Label::intrinsicContentSize() const {
  double w = preferredMaxLayoutWidth_ > 0 && lines_ != 1 ? preferredMaxLayoutWidth_ : 0;
  return sizeThatFits({w, 0});
}

cg::Rect Label::textRectForBounds(cg::Rect bounds, int numberOfLines) const {
  AttributedString s = attributedText();
  if (s.length() == 0) return cg::RectMake(bounds.origin.x, bounds.origin.y, 0, 0);
  double width = numberOfLines == 1 ? 0 : bounds.size.width;
  LineBreakMode mode = breakMode_ == LineBreakMode::ByCharWrapping ? breakMode_ : LineBreakMode::ByWordWrapping;
  TextMetrics::Layout l = TextMetrics::layout(s, width, numberOfLines, mode, lineSpacingOf(s), font_);
  // Lines that do not fit the height are dropped.
  double h = 0, w = 0;
  double spacing = lineSpacingOf(s);
  for (std::size_t i = 0; i < l.lines.size(); ++i) {
    double next = h + (i ? spacing : 0) + l.lines[i].height;
    // The first line stays even if it is too tall. With three lines of 20, spacing 4 and a height
    // of 50, h runs 20, 44, and the next would be 68, so two lines remain.
    if (i > 0 && next > bounds.size.height + 1e-9) break;
    h = next;
    w = std::max(w, l.lines[i].width);
  }
  // Only the width is capped by the bounds; the height can exceed them through a tall first line
  // or rounding.
  return cg::RectMake(bounds.origin.x, bounds.origin.y, std::min(ceilToPixel(w), bounds.size.width), ceilToPixel(h));
}

TextMetrics::Layout Label::textLayout() const {
  AttributedString s = attributedText();
  double width = lines_ == 1 ? 0 : bounds().size.width;
  LineBreakMode mode = breakMode_ == LineBreakMode::ByCharWrapping ? breakMode_ : LineBreakMode::ByWordWrapping;
  return TextMetrics::layout(s, width, lines_, mode, lineSpacingOf(s), font_);
}

void Label::drawRect(cg::Rect) { drawTextInRect(textRectForBounds(bounds(), lines_)); }

}  // namespace ui
