// The main screen: bounds in points and scale. Fixed values taken from the device profile (or set by
// tests), never from the host.
#pragma once

#include <memory>

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"

namespace ui {

class Screen : public ns::Object {
 public:
  static std::shared_ptr<Screen> mainScreen();
  std::string className() const override { return "UIScreen"; }

  cg::Rect bounds() const { return bounds_; }
  double scale() const { return scale_; }
  double nativeScale() const { return scale_; }
  // Safe-area insets of a full-screen window (the notch and the home indicator).
  cg::EdgeInsets safeAreaInsets() const { return safeArea_; }

  // Configuration (start-up and tests).
  void setBounds(cg::Rect bounds) { bounds_ = bounds; }
  void setScale(double scale) { scale_ = scale; }
  void setSafeAreaInsets(cg::EdgeInsets insets) { safeArea_ = insets; }

 private:
  cg::Rect bounds_ = cg::RectMake(0, 0, 375, 667);
  double scale_ = 2;
  cg::EdgeInsets safeArea_;
};

}  // namespace ui
