// The main screen: bounds in points, scale and the safe-area insets of a full-screen window. Values
// come from the device profile unless set here (tests), never from the host.
#pragma once

#include <memory>
#include <optional>

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"

namespace ui {

class Screen : public ns::Object {
 public:
  static std::shared_ptr<Screen> mainScreen();
  std::string className() const override { return "UIScreen"; }

  cg::Rect bounds() const;
  double scale() const;
  double nativeScale() const { return scale(); }
  // Safe-area insets of a full-screen window (the notch and the home indicator).
  cg::EdgeInsets safeAreaInsets() const;

  // Overrides of the profile's values (tests); resetOverrides goes back to the profile.
  void setBounds(cg::Rect bounds) { bounds_ = bounds; }
  void setScale(double scale) { scale_ = scale; }
  void setSafeAreaInsets(cg::EdgeInsets insets) { safeArea_ = insets; }
  void resetOverrides();

 private:
  std::optional<cg::Rect> bounds_;
  std::optional<double> scale_;
  std::optional<cg::EdgeInsets> safeArea_;
};

}  // namespace ui
