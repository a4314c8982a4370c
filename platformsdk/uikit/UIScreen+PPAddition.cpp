/*
 * Classifies a screen by comparing its two sides, sorted by length, with a table of known sizes,
 * so portrait and landscape agree: 812 x 375 and 375 x 812 both give 4.
 */
#include <algorithm>

#include "platformsdk/uikit/UIScreen+PPAddition.h"

namespace PPAddition {

int zui_physicalSize(const ui::Screen& screen) {
  cg::Size s = screen.bounds().size;
  double shorter = std::min(s.width, s.height), longer = std::max(s.width, s.height);
  static const struct {
    double w, h;
    int kind;
  } kKinds[] = {{320, 480, 0}, {320, 568, 1}, {375, 667, 2}, {414, 736, 3}, {375, 812, 4}};
  for (const auto& k : kKinds) {
    if (shorter == k.w && longer == k.h) return k.kind;
  }
  return -1;
}

bool pp_isIPhoneX() {
  static const bool x = zui_physicalSize(*ui::Screen::mainScreen()) == 4;
  return x;
}

}  // namespace PPAddition
