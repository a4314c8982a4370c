/*
 * Finds the furthest scroll position per axis: content 1000, bottom inset 20, bounds 600 give 420.
 * Short content stops at -i.top.
 */
#include <algorithm>

#include "platformsdk/uikit/UIScrollView+PPAddition.h"

namespace PPAddition {

cg::Point pp_maximumContentOffset(const ui::ScrollView& s) {
  cg::Size c = s.contentSize();
  cg::EdgeInsets i = s.contentInset();
  cg::Size b = s.bounds().size;
  return {std::max(c.width + i.right - b.width, -i.left),
          std::max(c.height + i.bottom - b.height, -i.top)};
}

}  // namespace PPAddition
