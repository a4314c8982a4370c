// A path recorded as its elements (move, line, curve, arc, close) with the stroke settings shapes
// need. Paths are stored on shape layers and compared by tests; they are not rasterised here.
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/graphics/Geometry.h"

namespace ui {

class BezierPath : public ns::Object {
 public:
  enum class Op { Move, Line, Quad, Curve, Arc, Close };
  struct Element {
    Op op;
    std::vector<cg::Point> points;  // end point last; for Arc: the centre
    double radius = 0, startAngle = 0, endAngle = 0;
    bool clockwise = true;
  };

  std::string className() const override { return "UIBezierPath"; }
  static std::shared_ptr<BezierPath> bezierPath() { return std::make_shared<BezierPath>(); }
  static std::shared_ptr<BezierPath> bezierPathWithRect(cg::Rect r);
  static std::shared_ptr<BezierPath> bezierPathWithOvalInRect(cg::Rect r);
  static std::shared_ptr<BezierPath> bezierPathWithRoundedRect(cg::Rect r, double cornerRadius);
  static std::shared_ptr<BezierPath> bezierPathWithArcCenter(cg::Point c, double radius, double start, double end,
                                                             bool clockwise);

  void moveToPoint(cg::Point p);
  void addLineToPoint(cg::Point p);
  void addQuadCurveToPoint(cg::Point p, cg::Point control);
  void addCurveToPoint(cg::Point p, cg::Point c1, cg::Point c2);
  void addArcWithCenter(cg::Point c, double radius, double start, double end, bool clockwise);
  void closePath();
  void appendPath(const BezierPath& other);

  const std::vector<Element>& elements() const { return elements_; }
  bool isEmpty() const { return elements_.empty(); }
  cg::Point currentPoint() const { return current_; }
  // Bounds of the points (arcs by their full circle's box, which is enough for layout checks).
  cg::Rect bounds() const;

  double lineWidth = 1;
  double cornerRadius = 0;

 private:
  std::vector<Element> elements_;
  cg::Point current_;
};

}  // namespace ui
