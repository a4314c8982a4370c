/*
 * Derives its values from the main screen's scale, from a rectangle and its insets, and from the
 * system version string.
 */
#include "platformsdk/uikit/PPGeometry.h"

#include <algorithm>

#include "platform/uikit/Device.h"
#include "platform/uikit/Screen.h"

double PPOnePixelWidth() {
  static const double width = 1.0 / ui::Screen::mainScreen()->scale();
  return width;
}

cg::Rect PPEdgeInsetsInsetRect(cg::Rect r, cg::EdgeInsets i) {
  return cg::RectMake(r.origin.x + i.left, r.origin.y + i.top,
                      std::max(r.size.width - i.left - i.right, 0.0),
                      std::max(r.size.height - i.top - i.bottom, 0.0));
}

bool PPSystemIsAtLeast11() {
  std::string v = ui::Device::currentDevice()->systemVersion();
  int major = 0;
  // Reads the leading digits: "11.4" gives 11, and a string without them gives 0, hence false.
  for (char c : v) {
    if (c < '0' || c > '9') break;
    major = major * 10 + (c - '0');
  }
  return major >= 11;
}
