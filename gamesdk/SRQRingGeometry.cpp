/*
 * Builds a ring as a stroked arc in a square layer of its own, then centres that layer in a view;
 * placing is a separate step, so it can be repeated after the view's size changes.
 */
#include "gamesdk/SRQRingGeometry.h"

#include "platform/uikit/BezierPath.h"
#include "platform/uikit/Screen.h"

namespace srq {

std::shared_ptr<ca::ShapeLayer> makeRingLayer(double radius, double thickness,
                                              const ui::Color& color, double start, double end) {
  // Half the side, matching ringSide: radius 18 and thickness 2 give 24, so a 48-point square.
  double c = radius + thickness / 2 + 5;
  auto layer = ca::ShapeLayer::layer();
  layer->contentsScale = ui::Screen::mainScreen()->scale();
  layer->setFrame(cg::RectMake(0, 0, c * 2, c * 2));
  layer->fillColor = ui::Color::clearColor();
  layer->strokeColor = color;
  layer->lineWidth = thickness;
  layer->lineCap = "round";
  layer->lineJoin = "bevel";
  layer->path =
      ui::BezierPath::bezierPathWithArcCenter(cg::PointMake(c, c), radius, start, end, true);
  return layer;
}

void placeRingLayer(ui::View& view, const std::shared_ptr<ca::ShapeLayer>& ring) {
  if (ring->superlayer() != view.layer()) view.layer()->addSublayer(ring);
  double W = view.bounds().size.width, H = view.bounds().size.height;
  double w = ring->bounds().size.width, h = ring->bounds().size.height;
  // The two sums reduce to W / 2 and H / 2, whatever the ring's size.
  ring->setPosition(cg::PointMake(W - w / 2 - (W - w) / 2, H - h / 2 - (H - h) / 2));
}

}  // namespace srq
