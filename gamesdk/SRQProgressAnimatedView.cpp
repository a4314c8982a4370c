/*
 * Draws a progress ring whose visible part is a stored fraction of one full turn. The fraction,
 * radius, thickness and colour live in fields, so the layer can be dropped and rebuilt from them
 * when the radius changes or the view leaves its superview.
 */
#include "gamesdk/SRQProgressAnimatedView.h"

#include "gamesdk/SRQRingGeometry.h"

const std::shared_ptr<ca::ShapeLayer>& SRQProgressAnimatedView::ringAnimatedLayer() {
  if (layer_) return layer_;
  // One turn starting at the top; the visible part is set through strokeEnd.
  layer_ = srq::makeRingLayer(radius_, strokeThickness_, strokeColor_, -1.5707963267948966,
                              4.71238898038469);
  // A rebuilt layer must take the stored fraction again, or a radius change would lose the
  // progress shown. A fraction of 0.25 ends the stroke at 3 o'clock.
  layer_->strokeEnd = strokeEnd_;
  return layer_;
}

void SRQProgressAnimatedView::setRadius(double radius) {
  if (radius == radius_) return;
  radius_ = radius;
  if (layer_) layer_->removeFromSuperlayer();
  layer_.reset();
  if (superview()) layoutAnimatedLayer();
}

void SRQProgressAnimatedView::setStrokeThickness(double thickness) {
  strokeThickness_ = thickness;
  if (layer_) layer_->lineWidth = thickness;
}

void SRQProgressAnimatedView::setStrokeColor(const ui::Color& color) {
  strokeColor_ = color;
  if (layer_) layer_->strokeColor = color;
}

void SRQProgressAnimatedView::setStrokeEnd(double strokeEnd) {
  strokeEnd_ = strokeEnd;
  // Builds the layer if there is none, even before the view has a superview.
  ringAnimatedLayer()->strokeEnd = strokeEnd;
}

void SRQProgressAnimatedView::willMoveToSuperview(const ui::ViewPtr& newSuperview) {
  if (newSuperview) {
    layoutAnimatedLayer();
  } else if (layer_) {
    layer_->removeFromSuperlayer();
    layer_.reset();
  }
}

void SRQProgressAnimatedView::setFrame(cg::Rect frame) {
  if (cg::RectEqualToRect(frame, this->frame())) return;
  ui::View::setFrame(frame);
  if (superview()) layoutAnimatedLayer();
}

cg::Size SRQProgressAnimatedView::sizeThatFits(cg::Size) const {
  double side = srq::ringSide(radius_, strokeThickness_);
  return cg::SizeMake(side, side);
}

void SRQProgressAnimatedView::layoutAnimatedLayer() {
  srq::placeRingLayer(*this, ringAnimatedLayer());
}
