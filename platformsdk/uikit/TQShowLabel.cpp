/*
 * Measures a text at w_ while showing one line of it at width_. Set w and the frame before the
 * text, since setText reads both and replaces the frame's height.
 */
#include "platformsdk/uikit/TQShowLabel.h"

#include <cmath>
#include <limits>

#include "platform/foundation/SaturatingCast.h"
#include "platform/uikit/TextMetrics.h"

void TQShowLabel::setFrame(cg::Rect frame) {
  ui::Label::setFrame(frame);
  x_ = frame.origin.x;
  y_ = frame.origin.y;
  width_ = frame.size.width;
  setNumberOfLines(0);
}

void TQShowLabel::setText(const std::string& text) {
  ui::Label::setText(text);
  constexpr double unlimited = std::numeric_limits<float>::max();
  height_ =
      ui::TextMetrics::layout(attributedText(), w_, 0, ui::LineBreakMode::ByWordWrapping, 0, font())
          .size.height;
  const double lineHeight = font().lineHeight();
  setFrame({{x_, y_}, {width_, lineHeight}});
  const double full = sizeThatFits({w_, unlimited}).height;
  // With a line height of 20 and a full height of 61.2, maxHeight_ becomes 62 and rows_ 3.
  maxHeight_ = ns::saturatingCast<std::int32_t>(std::ceil(full));
  rows_ = lineHeight > 0 ? ns::saturatingCast<std::int32_t>(std::trunc(full / lineHeight)) : 0;
}
