/*
 * Answers screen geometry from the current device profile, with an optional override for each
 * value. The profile is read on each call and not cached, so a change of profile shows at once.
 * Overrides sit on the shared main screen and last until reset.
 */
#include "platform/uikit/Screen.h"

#include "platform/device/DeviceProfile.h"

namespace ui {

std::shared_ptr<Screen> Screen::mainScreen() {
  static auto* screen = new std::shared_ptr<Screen>(std::make_shared<Screen>());  // never destroyed
  return *screen;
}

cg::Rect Screen::bounds() const {
  if (bounds_) return *bounds_;
  auto p = dev::DeviceProfile::current();
  return cg::RectMake(0, 0, p->screenWidth, p->screenHeight);
}

double Screen::scale() const {
  if (scale_) return *scale_;
  return dev::DeviceProfile::current()->screenScale;
}

cg::EdgeInsets Screen::safeAreaInsets() const {
  if (safeArea_) return *safeArea_;
  auto p = dev::DeviceProfile::current();
  // Only top and bottom come from the profile; the sides are zero.
  return {p->safeAreaTop, 0, p->safeAreaBottom, 0};
}

void Screen::resetOverrides() {
  bounds_.reset();
  scale_.reset();
  safeArea_.reset();
}

}  // namespace ui
