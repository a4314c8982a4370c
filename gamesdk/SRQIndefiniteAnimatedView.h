// The HUD's endlessly spinning ring: a two-turn arc whose mask layer turns once a second while
// its stroke start and end run round. Knows nothing of the HUD, which sets its colour, line width
// and radius. The ring layer exists while the view has a superview; a new radius rebuilds it.
#pragma once

#include <memory>

#include "platform/uikit/Layer.h"
#include "platform/uikit/View.h"

class SRQIndefiniteAnimatedView : public ui::View {
 public:
  using ui::View::View;
  std::string className() const override { return "SRQIndefiniteAnimatedView"; }

  // Built on first access.
  const std::shared_ptr<ca::ShapeLayer>& indefiniteAnimatedLayer();

  double strokeThickness() const { return strokeThickness_; }
  void setStrokeThickness(double thickness);
  double radius() const { return radius_; }
  void setRadius(double radius);
  const ui::Color& strokeColor() const { return strokeColor_; }
  void setStrokeColor(const ui::Color& color);

  void willMoveToSuperview(const ui::ViewPtr& newSuperview) override;
  void setFrame(cg::Rect frame) override;
  // A square of side (radius + thickness / 2 + 5) x 2, whatever is asked.
  cg::Size sizeThatFits(cg::Size size) const override;
  // Adds the ring layer (building it when absent) and centres it in the view.
  void layoutAnimatedLayer();

 private:
  std::shared_ptr<ca::ShapeLayer> layer_;
  double strokeThickness_ = 0;
  double radius_ = 0;
  ui::Color strokeColor_;
};
