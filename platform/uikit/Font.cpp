/*
 * Turns text styles into system fonts and supplies the vertical metrics. Line height is asked of
 * TextMetrics, while ascender and descender are fixed fractions of the point size.
 */
#include "platform/uikit/Font.h"

#include "platform/uikit/TextMetrics.h"

namespace ui {

Font Font::preferredFontForTextStyle(FontTextStyle style) {
  switch (style) {
    case FontTextStyle::LargeTitle: return systemFontOfSize(34);
    case FontTextStyle::Title1: return systemFontOfSize(28);
    case FontTextStyle::Title2: return systemFontOfSize(22);
    case FontTextStyle::Title3: return systemFontOfSize(20);
    // Same size as Body, but heavier, so the two fonts do not compare equal.
    case FontTextStyle::Headline: return systemFontOfSize(17, FontWeight::Semibold);
    case FontTextStyle::Body: return systemFontOfSize(17);
    case FontTextStyle::Callout: return systemFontOfSize(16);
    case FontTextStyle::Subheadline: return systemFontOfSize(15);
    case FontTextStyle::Footnote: return systemFontOfSize(13);
    case FontTextStyle::Caption1: return systemFontOfSize(12);
    case FontTextStyle::Caption2: return systemFontOfSize(11);
  }
  return systemFontOfSize(17);
}

double Font::lineHeight() const { return TextMetrics::lineHeight(*this); }
// The line is split 0.95 em above the baseline and 0.25 em below.
double Font::ascender() const { return pointSize_ * 0.95; }
// Negative, as it lies below the baseline: 20 points give an ascender of 19 and a descender of -5.
double Font::descender() const { return -pointSize_ * 0.25; }

}  // namespace ui
