/*
 * Gives views frame accessors, loads them from nibs and styles their layers. The frame setters go
 * through editFrame or setCenter, so they end in one write to the view with the other values
 * carried over. The corner and shadow helpers write to the view's layer, where the rounded mask
 * and the shadow want opposite clipping, so the order in which they are called on one view
 * matters.
 */
#include <numbers>

#include "platform/uikit/BezierPath.h"
#include "platform/uikit/Nib.h"
#include "platformsdk/uikit/UIView+Extension.h"

namespace Extension {

double x(const ui::View& view) { return view.frame().origin.x; }
double y(const ui::View& view) { return view.frame().origin.y; }
double width(const ui::View& view) { return view.frame().size.width; }
double height(const ui::View& view) { return view.frame().size.height; }
cg::Size size(const ui::View& view) { return view.frame().size; }
cg::Point origin(const ui::View& view) { return view.frame().origin; }
double centerX(const ui::View& view) { return view.center().x; }
double centerY(const ui::View& view) { return view.center().y; }
double left(const ui::View& view) { return x(view); }
double top(const ui::View& view) { return y(view); }
double right(const ui::View& view) { return x(view) + width(view); }
double bottom(const ui::View& view) { return y(view) + height(view); }

namespace {
// Works on a copy of the frame and sets it once, so a view that reacts to setFrame sees a single
// finished change.
template <typename F>
void editFrame(ui::View& view, F edit) {
  cg::Rect f = view.frame();
  edit(f);
  view.setFrame(f);
}
}  // namespace

void setX(ui::View& view, double value) {
  editFrame(view, [&](cg::Rect& f) { f.origin.x = value; });
}
void setY(ui::View& view, double value) {
  editFrame(view, [&](cg::Rect& f) { f.origin.y = value; });
}
void setWidth(ui::View& view, double value) {
  editFrame(view, [&](cg::Rect& f) { f.size.width = value; });
}
void setHeight(ui::View& view, double value) {
  editFrame(view, [&](cg::Rect& f) { f.size.height = value; });
}
void setSize(ui::View& view, cg::Size value) {
  editFrame(view, [&](cg::Rect& f) { f.size = value; });
}
void setOrigin(ui::View& view, cg::Point value) {
  editFrame(view, [&](cg::Rect& f) { f.origin = value; });
}
void setCenterX(ui::View& view, double value) { view.setCenter({value, view.center().y}); }
void setCenterY(ui::View& view, double value) { view.setCenter({view.center().x, value}); }
void setLeft(ui::View& view, double value) { setX(view, value); }
void setTop(ui::View& view, double value) { setY(view, value); }
void setRight(ui::View& view, double value) {
  // The width is read from the same copy: for a view 40 wide, a right edge of 100 gives x = 60.
  editFrame(view, [&](cg::Rect& f) { f.origin.x = value - f.size.width; });
}
void setBottom(ui::View& view, double value) {
  editFrame(view, [&](cg::Rect& f) { f.origin.y = value - f.size.height; });
}

ui::View::Ptr ViewFromXib(const std::string& className) {
  auto objects = ui::Nib::loadNibNamed(className);
  // back() on an empty vector is undefined, so this check has to come first.
  if (objects.empty()) return nullptr;
  return std::dynamic_pointer_cast<ui::View>(objects.back());
}

void setLayerBorderWidth(ui::View& view, double width, const ui::Color& borderColor) {
  view.layer()->borderWidth = width;
  view.layer()->borderColor = borderColor;
}

void setLayerCornerRadius(ui::View& view, double radius) {
  view.layer()->cornerRadius = radius;
  // Clips content to the rounded corners. It also cuts off a shadow, so a later call here undoes
  // the look of setShadowWithCornerRadius.
  view.layer()->masksToBounds = true;
}

void setCornerRadius(ui::View& view, double radius, unsigned corners) {
  cg::Rect b = view.bounds();
  // Limits the radius to half the shorter side so that neighbouring arcs can't overlap: 100 x 40
  // with radius 30 gives 20. A negative radius becomes 0, which leaves a plain rectangle.
  double r = std::max(0.0, std::min(radius, std::min(b.size.width, b.size.height) / 2));
  // Radius of one corner, or 0 when its bit is not set. With corners = 5 (1 | 4) the top left and
  // bottom left are rounded and the right side stays square.
  auto rr = [&](unsigned corner) { return (corners & corner) ? r : 0.0; };
  double minX = b.origin.x, minY = b.origin.y, maxX = minX + b.size.width,
         maxY = minY + b.size.height;
  constexpr double pi = std::numbers::pi;
  auto path = ui::BezierPath::bezierPath();
  // Walks clockwise from the end of the top left corner. With y growing downwards, -pi / 2 points
  // up and 0 points right, so the first arc runs from the top edge to the right edge. A square
  // corner has no arc, as its two lines meet in the corner point.
  path->moveToPoint({minX + rr(RectCornerTopLeft), minY});
  path->addLineToPoint({maxX - rr(RectCornerTopRight), minY});
  if (rr(RectCornerTopRight) > 0) path->addArcWithCenter({maxX - r, minY + r}, r, -pi / 2, 0, true);
  path->addLineToPoint({maxX, maxY - rr(RectCornerBottomRight)});
  if (rr(RectCornerBottomRight) > 0)
    path->addArcWithCenter({maxX - r, maxY - r}, r, 0, pi / 2, true);
  path->addLineToPoint({minX + rr(RectCornerBottomLeft), maxY});
  if (rr(RectCornerBottomLeft) > 0)
    path->addArcWithCenter({minX + r, maxY - r}, r, pi / 2, pi, true);
  path->addLineToPoint({minX, minY + rr(RectCornerTopLeft)});
  if (rr(RectCornerTopLeft) > 0)
    path->addArcWithCenter({minX + r, minY + r}, r, pi, 3 * pi / 2, true);
  path->closePath();
  path->cornerRadius = radius;
  auto mask = ca::ShapeLayer::layer();
  // The mask's frame is in the layer's own coordinates, hence the bounds and not the view's frame.
  mask->setFrame(b);
  mask->path = path;
  view.layer()->setMask(mask);
}

namespace {
const cg::Color kShadowGrey{230 / 255.0, 230 / 255.0, 230 / 255.0, 1};
}

void setShadowWithCornerRadius(ui::View& view, double cornerRadius, double shadowRadius,
                               cg::Size shadowOffset) {
  auto& layer = *view.layer();
  layer.shadowColor = kShadowGrey;
  // The shadow is drawn outside the bounds, so clipping has to be off. This reverses the clipping
  // set by setLayerCornerRadius.
  layer.masksToBounds = false;
  layer.cornerRadius = cornerRadius;
  layer.shadowRadius = shadowRadius;
  layer.shadowOffset = shadowOffset;
  layer.shadowOpacity = 0.9;
}

void setShadow(ui::View& view) { setShadowWithCornerRadius(view, 5, 3, {0, 0}); }

void setShadowWithRadius(ui::View& view, double cornerRadius) {
  setShadowWithCornerRadius(view, cornerRadius, 3, {0, 0});
}

}  // namespace Extension
