/*
 * Builds pattern colours, which hold opaque black as their RGBA value beside the image, and reads
 * components back from plain colours only.
 */
#include "platform/uikit/Color.h"

namespace ui {

Color Color::colorWithPatternImage(std::shared_ptr<const Image> image) {
  Color c = colorWithWhite(0, 1);
  c.pattern_ = std::move(image);
  return c;
}

bool Color::getRed(double* r, double* g, double* b, double* a) const {
  if (pattern_) return false;  // a pattern has no RGB components
  if (r) *r = red;
  if (g) *g = green;
  if (b) *b = blue;
  if (a) *a = alpha;
  return true;
}

}  // namespace ui
