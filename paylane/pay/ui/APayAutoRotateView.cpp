/*
 * Re-applies a view's placement at two moments: on a layout pass and on a status-bar orientation
 * change. Both go through doAutoRotateView, but only the orientation change then calls the
 * doAutoRotateChanged hook, so subclasses can react to a turn without being called on ordinary
 * layouts. Both methods are virtual, and the orientation is read from the application each time
 * instead of being stored.
 */
#include "paylane/pay/ui/APayAutoRotateView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "paylane/pay/ui/MMPTools.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NumberText.h"
#include "platform/uikit/Device.h"

namespace APayRotation {

// The angle is absolute, measured from portrait, so setting it replaces the previous turn instead
// of adding to it; the default 0 brings a turned view back upright.
double angleForOrientation(ui::InterfaceOrientation orientation) {
  switch (orientation) {
    case ui::InterfaceOrientation::PortraitUpsideDown: return std::numbers::pi;
    case ui::InterfaceOrientation::LandscapeRight: return std::numbers::pi / 2;
    case ui::InterfaceOrientation::LandscapeLeft: return 3 * std::numbers::pi / 2;
    default: return 0;
  }
}

}  // namespace APayRotation

namespace {

// Compared as a number, since as text "10.0" would sort below "8.0".
float systemVersion() { return ns::text::floatValue(ui::Device::currentDevice()->systemVersion()); }

ui::InterfaceOrientation currentOrientation() {
  return ui::Application::sharedApplication()->statusBarOrientation();
}

}  // namespace

APayAutoRotateView::APayAutoRotateView(cg::Rect frame) : View(frame) {
  // The block runs only while the view lives: the destructor removes it first.
  ns::NotificationCenter::defaultCenter()->addObserver(
      this, std::string(ui::ApplicationDidChangeStatusBarOrientationNotification), nullptr,
      [this](const ns::Notification& n) { doOrientationChanged(n); });
}

APayAutoRotateView::~APayAutoRotateView() { ns::NotificationCenter::defaultCenter()->removeObserver(this); }

void APayAutoRotateView::layoutSubviews() {
  View::layoutSubviews();
  doAutoRotateView();
}

// Turning the flag off only stops further updates; a centre or transform already applied stays.
// Without a key window the centre is also left alone.
void APayAutoRotateView::doAutoRotateView() {
  if (!enableAutoRotate_) return;
  if (systemVersion() >= 8.0f) {
    if (auto window = MMPTools::keyWindow()) setCenter(window->center());
  } else {
    setTransform(cg::AffineTransformMakeRotation(APayRotation::angleForOrientation(currentOrientation())));
  }
}

void APayAutoRotateView::doOrientationChanged(const ns::Notification&) {
  // Tested here as well, because the check inside doAutoRotateView would not keep the hook below
  // from running.
  if (!enableAutoRotate_) return;
  doAutoRotateView();
  doAutoRotateChanged();
}

// Works whichever way round the parent reports its sides: a 320 by 480 or 480 by 320 parent gives
// 480 by 320 for landscape and 320 by 480 for anything else. Below system 7.0 the width grows by
// 64, so that landscape width becomes 544. Without a superview the result is the zero rectangle.
cg::Rect APayAutoRotateView::getMainViewRect(ui::InterfaceOrientation orientation) const {
  auto parent = superview();
  if (!parent) return cg::RectZero;
  const cg::Rect f = parent->frame();
  const double large = std::max(f.size.width, f.size.height);
  const double small = std::min(f.size.width, f.size.height);
  const bool landscape = orientation == ui::InterfaceOrientation::LandscapeRight ||
                         orientation == ui::InterfaceOrientation::LandscapeLeft;
  cg::Rect r{f.origin, {landscape ? large : small, landscape ? small : large}};
  if (systemVersion() < 7.0f) r.size.width += 64;
  return r;
}

APayAutoRotateImageView::APayAutoRotateImageView(cg::Rect frame) : ImageView(frame) {
  ns::NotificationCenter::defaultCenter()->addObserver(
      this, std::string(ui::ApplicationDidChangeStatusBarOrientationNotification), nullptr,
      [this](const ns::Notification& n) { doOrientationChanged(n); });
}

APayAutoRotateImageView::~APayAutoRotateImageView() { ns::NotificationCenter::defaultCenter()->removeObserver(this); }

void APayAutoRotateImageView::layoutSubviews() {
  ImageView::layoutSubviews();
  doAutoRotateView();
}

// Has no enable flag and no version branch, unlike the plain view, so it turns by the angle on
// newer systems too.
void APayAutoRotateImageView::doAutoRotateView() {
  setTransform(cg::AffineTransformMakeRotation(APayRotation::angleForOrientation(currentOrientation())));
}

void APayAutoRotateImageView::doOrientationChanged(const ns::Notification&) {
  doAutoRotateView();
  doAutoRotateChanged();
}
