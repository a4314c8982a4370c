// The HUD's determinate ring: one turn from 12 o'clock clockwise, drawn up to `strokeEnd`. Used
// for the progress ring and, fully drawn and faint, for its track. The ring layer exists while the
// view has a superview; a new radius rebuilds it.
#pragma once

#include <memory>

#include "platform/uikit/Layer.h"
#include "platform/uikit/View.h"

class SRQProgressAnimatedView : public ui::View {
 public:
  using ui::View::View;
  std::string className() const override { return "SRQProgressAnimatedView"; }

  // Built on first access.
  const std::shared_ptr<ca::ShapeLayer>& ringAnimatedLayer();

  double radius() const { return radius_; }
  void setRadius(double radius);
  double strokeThickness() const { return strokeThickness_; }
  void setStrokeThickness(double thickness);
  const ui::Color& strokeColor() const { return strokeColor_; }
  void setStrokeColor(const ui::Color& color);
  double strokeEnd() const { return strokeEnd_; }
  void setStrokeEnd(double strokeEnd);

  void willMoveToSuperview(const ui::ViewPtr& newSuperview) override;
  void setFrame(cg::Rect frame) override;
  cg::Size sizeThatFits(cg::Size size) const override;
  void layoutAnimatedLayer();

 private:
  std::shared_ptr<ca::ShapeLayer> layer_;
  double radius_ = 0;
  double strokeThickness_ = 0;
  ui::Color strokeColor_;
  double strokeEnd_ = 0;
};
