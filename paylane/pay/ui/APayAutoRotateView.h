// Views that follow the status-bar orientation. The plain view re-centres itself on the key window
// (or, on systems before 8.0, turns itself by the orientation's angle) while its flag is on; the
// image view always turns by the angle.
#pragma once

#include "platform/foundation/NotificationCenter.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/View.h"

namespace APayRotation {
// Radians for a status-bar orientation: upside down pi, landscape right pi/2, left 3pi/2, else 0.
double angleForOrientation(ui::InterfaceOrientation orientation);
}  // namespace APayRotation

class APayAutoRotateView : public ui::View {
 public:
  APayAutoRotateView() : APayAutoRotateView(cg::RectZero) {}
  explicit APayAutoRotateView(cg::Rect frame);
  ~APayAutoRotateView() override;
  std::string className() const override { return "APayAutoRotateView"; }

  bool isAutoRotateEnabled() const { return enableAutoRotate_; }
  void enableAutoRotate(bool enable) { enableAutoRotate_ = enable; }
  virtual void doAutoRotateView();
  void doOrientationChanged(const ns::Notification& notification);
  virtual void doAutoRotateChanged() {}
  // The superview's origin with its frame's sides ordered for the orientation.
  cg::Rect getMainViewRect(ui::InterfaceOrientation orientation) const;

  void layoutSubviews() override;

 private:
  bool enableAutoRotate_ = true;
};

class APayAutoRotateImageView : public ui::ImageView {
 public:
  APayAutoRotateImageView() : APayAutoRotateImageView(cg::RectZero) {}
  explicit APayAutoRotateImageView(cg::Rect frame);
  ~APayAutoRotateImageView() override;
  std::string className() const override { return "APayAutoRotateImageView"; }

  virtual void doAutoRotateView();
  void doOrientationChanged(const ns::Notification& notification);
  virtual void doAutoRotateChanged() {}

  void layoutSubviews() override;
};
