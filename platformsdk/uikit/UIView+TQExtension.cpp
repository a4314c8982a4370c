/*
 * Reads and writes single parts of a view's frame. The setters go through editFrame, so position
 * and size stay independent of each other: a new width grows the view from its left edge and does
 * not move its origin.
 */
#include "platformsdk/uikit/UIView+TQExtension.h"

namespace TQExtension {

namespace {
// Copies the frame, lets f change it and stores it with one setFrame call, so members f leaves
// alone keep their values.
template <typename F>
void editFrame(ui::View& v, F f) {
  cg::Rect r = v.frame();
  f(r);
  v.setFrame(r);
}
}  // namespace

double TQ_x(const ui::View& v) { return v.frame().origin.x; }
void setTQ_x(ui::View& v, double x) {
  editFrame(v, [x](cg::Rect& r) { r.origin.x = x; });
}
double TQ_y(const ui::View& v) { return v.frame().origin.y; }
void setTQ_y(ui::View& v, double y) {
  editFrame(v, [y](cg::Rect& r) { r.origin.y = y; });
}
double TQ_w(const ui::View& v) { return v.frame().size.width; }
void setTQ_w(ui::View& v, double w) {
  editFrame(v, [w](cg::Rect& r) { r.size.width = w; });
}
double TQ_h(const ui::View& v) { return v.frame().size.height; }
void setTQ_h(ui::View& v, double h) {
  editFrame(v, [h](cg::Rect& r) { r.size.height = h; });
}
cg::Size TQ_size(const ui::View& v) { return v.frame().size; }
void setTQ_size(ui::View& v, cg::Size size) {
  editFrame(v, [size](cg::Rect& r) { r.size = size; });
}
cg::Point TQ_origin(const ui::View& v) { return v.frame().origin; }
void setTQ_origin(ui::View& v, cg::Point origin) {
  editFrame(v, [origin](cg::Rect& r) { r.origin = origin; });
}

}  // namespace TQExtension
