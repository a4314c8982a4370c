/*
 * Draws a spinner as one cached shape layer with two endless animations, built the first time it
 * is needed. Colour and line width are pushed into a live layer, while a new radius or leaving the
 * superview throws the layer away. The fields for radius, thickness and colour therefore outlive
 * it and are what a rebuild starts from.
 */
#include "gamesdk/SRQIndefiniteAnimatedView.h"

#include <cmath>
#include <limits>

#include "gamesdk/SRQRingGeometry.h"

const std::shared_ptr<ca::ShapeLayer>& SRQIndefiniteAnimatedView::indefiniteAnimatedLayer() {
  if (layer_) return layer_;
  // Two full turns starting at the top; only the mask turns, so the ring itself stays put.
  layer_ = srq::makeRingLayer(radius_, strokeThickness_, strokeColor_, 4.71238898038469,
                              17.27875959474386);
  auto mask = ca::Layer::layer();
  mask->name = "angle-mask";  // the bundle image whose alpha decides which part of the ring shows
  mask->setFrame(layer_->bounds());
  layer_->setMask(mask);

  constexpr double kForever = std::numeric_limits<double>::infinity();
  auto rotate = ca::BasicAnimation::animationWithKeyPath("transform.rotation");
  // No fromValue is given, so the turn starts from the mask's own angle, 0, and ends at 2 pi. Both
  // look the same, so the repeat shows no jump.
  rotate->toValue = 6.283185307179586;
  rotate->duration = 1.0;
  rotate->timingFunction.name = "linear";
  rotate->removedOnCompletion = false;
  rotate->repeatCount = kForever;
  rotate->fillMode = "forwards";
  rotate->autoreverses = false;
  mask->addAnimation(rotate, "rotate");

  auto group = std::make_shared<ca::AnimationGroup>();
  group->duration = 1.0;
  group->repeatCount = kForever;
  group->removedOnCompletion = false;
  group->timingFunction.name = "linear";
  auto strokeStart = ca::BasicAnimation::animationWithKeyPath("strokeStart");
  // The visible arc is 0.485 - 0.015 = 0.47 of the two-turn path, or 0.94 of a circle. Both ends
  // advance by 0.5, one whole turn, so after a second the arc lies where it began and the loop is
  // seamless.
  strokeStart->fromValue = 0.015;
  strokeStart->toValue = 0.515;
  auto strokeEnd = ca::BasicAnimation::animationWithKeyPath("strokeEnd");
  strokeEnd->fromValue = 0.485;
  strokeEnd->toValue = 0.985;
  group->animations = {strokeStart, strokeEnd};
  layer_->addAnimation(group, "progress");
  return layer_;
}

void SRQIndefiniteAnimatedView::setStrokeThickness(double thickness) {
  strokeThickness_ = thickness;
  if (layer_) layer_->lineWidth = thickness;
}

void SRQIndefiniteAnimatedView::setRadius(double radius) {
  // The HUD sets the radius whenever it fetches the spinner; without this test the layer would be
  // rebuilt and its animations would start over.
  if (radius == radius_) return;
  radius_ = radius;
  if (layer_) layer_->removeFromSuperlayer();
  layer_.reset();
  if (superview()) layoutAnimatedLayer();
}

void SRQIndefiniteAnimatedView::setStrokeColor(const ui::Color& color) {
  strokeColor_ = color;
  if (layer_) layer_->strokeColor = color;
}

void SRQIndefiniteAnimatedView::willMoveToSuperview(const ui::ViewPtr& newSuperview) {
  if (newSuperview) {
    layoutAnimatedLayer();
  } else if (layer_) {
    layer_->removeFromSuperlayer();
    layer_.reset();
  }
}

void SRQIndefiniteAnimatedView::setFrame(cg::Rect frame) {
  if (cg::RectEqualToRect(frame, this->frame())) return;
  ui::View::setFrame(frame);
  if (superview()) layoutAnimatedLayer();
}

cg::Size SRQIndefiniteAnimatedView::sizeThatFits(cg::Size) const {
  double side = srq::ringSide(radius_, strokeThickness_);
  return cg::SizeMake(side, side);
}

void SRQIndefiniteAnimatedView::layoutAnimatedLayer() {
  srq::placeRingLayer(*this, indefiniteAnimatedLayer());
}
