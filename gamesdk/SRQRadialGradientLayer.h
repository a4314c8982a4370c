// The HUD's dimming layer for the gradient mask: clear round `gradientCenter`, darkening to black
// at alpha 0.75 at a radius of the smaller side of its bounds and beyond. Nothing is painted
// headless: `drawnGradient` answers what a draw pass paints, and redraw requests are counted.
#pragma once

#include <memory>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/uikit/Layer.h"

class SRQRadialGradientLayer : public ca::Layer {
 public:
  static std::shared_ptr<SRQRadialGradientLayer> layer() {
    return std::make_shared<SRQRadialGradientLayer>();
  }
  std::string className() const override { return "SRQRadialGradientLayer"; }

  cg::Point gradientCenter() const { return gradientCenter_; }
  void setGradientCenter(cg::Point center) { gradientCenter_ = center; }

  struct Gradient {
    cg::Point center;
    double startRadius = 0;
    double endRadius = 0;
    cg::Color startColor;  // at the centre
    cg::Color endColor;    // at the end radius, and beyond it
  };
  // What drawInContext paints for the current bounds and centre.
  Gradient drawnGradient() const;

  void setNeedsDisplay() { ++displayRequests_; }
  int displayRequests() const { return displayRequests_; }

 private:
  cg::Point gradientCenter_;
  int displayRequests_ = 0;
};
