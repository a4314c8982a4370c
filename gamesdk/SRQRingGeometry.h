// Geometry shared by the HUD's two rings: a 5-point margin round an arc of the given radius and
// line width. Internal to the ring views.
#pragma once

#include <memory>

#include "platform/graphics/Geometry.h"
#include "platform/uikit/Layer.h"
#include "platform/uikit/View.h"

namespace srq {

inline double ringSide(double radius, double thickness) { return (radius + thickness / 2 + 5) * 2; }

// A shape layer holding the arc from `start` to `end` (clockwise) round the ring's centre.
std::shared_ptr<ca::ShapeLayer> makeRingLayer(double radius, double thickness,
                                              const ui::Color& color, double start, double end);

// Adds the ring layer to the view's layer and puts its centre on the view's centre.
void placeRingLayer(ui::View& view, const std::shared_ptr<ca::ShapeLayer>& ring);

}  // namespace srq
