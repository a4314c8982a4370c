/*
 * Works out the gradient afresh from the current bounds; a 320 by 568 layer gives an end radius of
 * 320.
 */
#include "gamesdk/SRQRadialGradientLayer.h"

#include <algorithm>

SRQRadialGradientLayer::Gradient SRQRadialGradientLayer::drawnGradient() const {
  Gradient g;
  g.center = gradientCenter_;
  g.endRadius = std::min(bounds().size.width, bounds().size.height);
  g.startColor = cg::Color{0, 0, 0, 0};
  g.endColor = cg::Color{0, 0, 0, 0.75};
  return g;
}
