/*
 * Records drawing calls as a list of elements, and the factories build on the same recording
 * methods. The drawing methods also move the current point to where the new segment ends. Nothing
 * is flattened or drawn; bounds are worked out from the recorded points on request.
 */
#include "platform/uikit/BezierPath.h"

#include <cmath>

namespace ui {

std::shared_ptr<BezierPath> BezierPath::bezierPathWithRect(cg::Rect r) {
  auto p = bezierPath();
  p->moveToPoint(r.origin);
  p->addLineToPoint({cg::RectGetMaxX(r), cg::RectGetMinY(r)});
  p->addLineToPoint({cg::RectGetMaxX(r), cg::RectGetMaxY(r)});
  p->addLineToPoint({cg::RectGetMinX(r), cg::RectGetMaxY(r)});
  // The fourth side comes from the close element, so a rectangle is one move, three lines and a
  // close.
  p->closePath();
  return p;
}

std::shared_ptr<BezierPath> BezierPath::bezierPathWithOvalInRect(cg::Rect r) {
  auto p = bezierPath();
  p->addArcWithCenter({cg::RectGetMidX(r), cg::RectGetMidY(r)}, std::min(r.size.width, r.size.height) / 2, 0,
                      2 * M_PI, true);
  p->closePath();
  return p;
}

std::shared_ptr<BezierPath> BezierPath::bezierPathWithRoundedRect(cg::Rect r, double cornerRadius) {
  auto p = bezierPathWithRect(r);
  // The corners are not recorded as arcs: the elements equal those of the plain rectangle, and a
  // reader must look at cornerRadius too.
  p->cornerRadius = cornerRadius;
  return p;
}

std::shared_ptr<BezierPath> BezierPath::bezierPathWithArcCenter(cg::Point c, double radius, double start, double end,
                                                                bool clockwise) {
  auto p = bezierPath();
  p->addArcWithCenter(c, radius, start, end, clockwise);
  return p;
}

void BezierPath::moveToPoint(cg::Point p) {
  elements_.push_back({Op::Move, {p}});
  current_ = p;
}
void BezierPath::addLineToPoint(cg::Point p) {
  elements_.push_back({Op::Line, {p}});
  current_ = p;
}
void BezierPath::addQuadCurveToPoint(cg::Point p, cg::Point control) {
  // Control points come before the end point, so the last point is the end of the segment whatever
  // the curve's kind.
  elements_.push_back({Op::Quad, {control, p}});
  current_ = p;
}
void BezierPath::addCurveToPoint(cg::Point p, cg::Point c1, cg::Point c2) {
  elements_.push_back({Op::Curve, {c1, c2, p}});
  current_ = p;
}
void BezierPath::addArcWithCenter(cg::Point c, double radius, double start, double end, bool clockwise) {
  Element e{Op::Arc, {c}};
  e.radius = radius;
  e.startAngle = start;
  e.endAngle = end;
  e.clockwise = clockwise;
  elements_.push_back(e);
  // Angles are in radians. A centre of (10, 10) with radius 5 and end angle pi/2 leaves the
  // current point at about (10, 15).
  current_ = {c.x + radius * std::cos(end), c.y + radius * std::sin(end)};
}
void BezierPath::closePath() { elements_.push_back({Op::Close, {}}); }
void BezierPath::appendPath(const BezierPath& other) {
  elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
  current_ = other.current_;
}

cg::Rect BezierPath::bounds() const {
  // Starts from the null rectangle, not zero, so that the origin is not drawn into the union.
  // Points (2, 3) and (8, 5) give origin (2, 3) and size 6 by 2.
  cg::Rect r = cg::RectNull;
  for (const auto& e : elements_) {
    if (e.op == Op::Arc) {
      r = cg::RectUnion(r, cg::RectMake(e.points[0].x - e.radius, e.points[0].y - e.radius, 2 * e.radius, 2 * e.radius));
    } else {
      // Control points are included, so the box may be larger than the curve itself.
      for (auto p : e.points) r = cg::RectUnion(r, cg::RectMake(p.x, p.y, 0, 0));
    }
  }
  return cg::RectIsNull(r) ? cg::RectZero : r;
}

}  // namespace ui
