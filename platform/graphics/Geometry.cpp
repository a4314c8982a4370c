/*
 * Implements the rectangle arithmetic, affine transforms and text forms. Most rectangle functions
 * first bring negative sizes into standard form, directly or through the edge getters, so callers
 * may pass either form. The null rectangle is recognised by an infinite origin and usually handled
 * before any arithmetic. Transforms are built on one product, AffineTransformConcat, and points,
 * sizes and rectangles are mapped with the same row-vector convention.
 */
#include "platform/graphics/Geometry.h"

#include <algorithm>
#include <ostream>

#include "platform/foundation/Format.h"

namespace cg {

// Moves the origin to the minimum corner: x 10 with width -4 becomes x 6 with width 4. The area
// covered stays the same.
Rect RectStandardize(const Rect& r) {
  if (RectIsNull(r)) return r;
  Rect s = r;
  if (s.size.width < 0) {
    s.origin.x += s.size.width;
    s.size.width = -s.size.width;
  }
  if (s.size.height < 0) {
    s.origin.y += s.size.height;
    s.size.height = -s.size.height;
  }
  return s;
}

Float RectGetMinX(const Rect& r) { return RectStandardize(r).origin.x; }
Float RectGetMinY(const Rect& r) { return RectStandardize(r).origin.y; }
Float RectGetWidth(const Rect& r) { return std::fabs(r.size.width); }
Float RectGetHeight(const Rect& r) { return std::fabs(r.size.height); }
Float RectGetMaxX(const Rect& r) { return RectGetMinX(r) + RectGetWidth(r); }
Float RectGetMaxY(const Rect& r) { return RectGetMinY(r) + RectGetHeight(r); }
Float RectGetMidX(const Rect& r) { return RectGetMinX(r) + RectGetWidth(r) / 2; }
Float RectGetMidY(const Rect& r) { return RectGetMinY(r) + RectGetHeight(r) / 2; }

// One infinite origin coordinate, of either sign, is enough; the size is not looked at.
bool RectIsNull(const Rect& r) { return std::isinf(r.origin.x) || std::isinf(r.origin.y); }
// A negative size is not empty, since it still covers an area once standardised.
bool RectIsEmpty(const Rect& r) { return RectIsNull(r) || r.size.width == 0 || r.size.height == 0; }
bool RectIsInfinite(const Rect& r) { return std::isinf(r.size.width) || std::isinf(r.size.height); }

// Null rectangles equal each other whatever their sizes. Others are compared exactly after
// standardising, with no tolerance for rounding.
bool RectEqualToRect(const Rect& a, const Rect& b) {
  if (RectIsNull(a) || RectIsNull(b)) return RectIsNull(a) && RectIsNull(b);
  return RectStandardize(a) == RectStandardize(b);
}

bool RectContainsPoint(const Rect& r, Point p) {
  if (RectIsNull(r)) return false;
  return p.x >= RectGetMinX(r) && p.x < RectGetMaxX(r) && p.y >= RectGetMinY(r) && p.y < RectGetMaxY(r);
}

// Shared edges count as contained, unlike the maximum edges in RectContainsPoint.
bool RectContainsRect(const Rect& outer, const Rect& inner) {
  if (RectIsNull(outer) || RectIsNull(inner)) return false;
  return RectGetMinX(inner) >= RectGetMinX(outer) && RectGetMinY(inner) >= RectGetMinY(outer) &&
         RectGetMaxX(inner) <= RectGetMaxX(outer) && RectGetMaxY(inner) <= RectGetMaxY(outer);
}

Rect RectIntersection(const Rect& a, const Rect& b) {
  if (RectIsNull(a) || RectIsNull(b)) return RectNull;
  Float x1 = std::max(RectGetMinX(a), RectGetMinX(b));
  Float y1 = std::max(RectGetMinY(a), RectGetMinY(b));
  Float x2 = std::min(RectGetMaxX(a), RectGetMaxX(b));
  Float y2 = std::min(RectGetMaxY(a), RectGetMaxY(b));
  // The strict test lets rectangles that merely touch through: 0...10 and 10...20 give width 0 at
  // x = 10, which is empty but not null.
  if (x2 < x1 || y2 < y1) return RectNull;
  return RectMake(x1, y1, x2 - x1, y2 - y1);
}

// Testing for empty rather than null means that touching edges do not count as intersecting.
bool RectIntersectsRect(const Rect& a, const Rect& b) { return !RectIsEmpty(RectIntersection(a, b)); }

// Null adds nothing to a union, but an empty rectangle with a finite origin still stretches the
// result to reach it.
Rect RectUnion(const Rect& a, const Rect& b) {
  if (RectIsNull(a)) return RectStandardize(b);
  if (RectIsNull(b)) return RectStandardize(a);
  Float x1 = std::min(RectGetMinX(a), RectGetMinX(b));
  Float y1 = std::min(RectGetMinY(a), RectGetMinY(b));
  Float x2 = std::max(RectGetMaxX(a), RectGetMaxX(b));
  Float y2 = std::max(RectGetMaxY(a), RectGetMaxY(b));
  return RectMake(x1, y1, x2 - x1, y2 - y1);
}

Rect RectOffset(const Rect& r, Float dx, Float dy) {
  if (RectIsNull(r)) return r;
  Rect s = RectStandardize(r);
  s.origin.x += dx;
  s.origin.y += dy;
  return s;
}

// Negative insets grow the rectangle.
Rect RectInset(const Rect& r, Float dx, Float dy) {
  if (RectIsNull(r)) return r;
  Rect s = RectStandardize(r);
  s.origin.x += dx;
  s.origin.y += dy;
  s.size.width -= 2 * dx;
  s.size.height -= 2 * dy;
  // Width 10 inset by 5 leaves a valid width of 0; inset by 6 it would be -2 and the answer is
  // null.
  if (s.size.width < 0 || s.size.height < 0) return RectNull;
  return s;
}

// Rounds the edges outwards, not the size: x 0.5 with width 1 spans 0.5...1.5 and becomes 0...2,
// width 2.
Rect RectIntegral(const Rect& r) {
  if (RectIsNull(r)) return r;
  Rect s = RectStandardize(r);
  Float x1 = std::floor(s.origin.x), y1 = std::floor(s.origin.y);
  Float x2 = std::ceil(s.origin.x + s.size.width), y2 = std::ceil(s.origin.y + s.size.height);
  return RectMake(x1, y1, x2 - x1, y2 - y1);
}

// Cuts a slice of the given thickness off one edge and leaves the rest as remainder. The amount is
// clamped to the side, so too large a value takes everything and a negative one nothing. Width 10
// cut by 3 at MaxX gives a slice at x + 7 with width 3 and a remainder of width 7.
void RectDivide(const Rect& r, Rect* slice, Rect* remainder, Float amount, RectEdge edge) {
  Rect s = RectStandardize(r);
  Rect sl = s, rem = s;
  Float w = s.size.width, h = s.size.height;
  switch (edge) {
    case RectEdge::MinX: {
      Float a = std::clamp(amount, Float(0), w);
      sl.size.width = a;
      rem.origin.x += a;
      rem.size.width = w - a;
      break;
    }
    case RectEdge::MaxX: {
      Float a = std::clamp(amount, Float(0), w);
      sl.origin.x += w - a;
      sl.size.width = a;
      rem.size.width = w - a;
      break;
    }
    case RectEdge::MinY: {
      Float a = std::clamp(amount, Float(0), h);
      sl.size.height = a;
      rem.origin.y += a;
      rem.size.height = h - a;
      break;
    }
    case RectEdge::MaxY: {
      Float a = std::clamp(amount, Float(0), h);
      sl.origin.y += h - a;
      sl.size.height = a;
      rem.size.height = h - a;
      break;
    }
  }
  // Either output may be null. Both are written after r was last read, so one of them may be r
  // itself.
  if (slice) *slice = sl;
  if (remainder) *remainder = rem;
}

bool SizeEqualToSize(Size a, Size b) { return a == b; }
bool PointEqualToPoint(Point a, Point b) { return a == b; }

AffineTransform AffineTransformMake(Float a, Float b, Float c, Float d, Float tx, Float ty) {
  return {a, b, c, d, tx, ty};
}
AffineTransform AffineTransformMakeTranslation(Float tx, Float ty) { return {1, 0, 0, 1, tx, ty}; }
AffineTransform AffineTransformMakeScale(Float sx, Float sy) { return {sx, 0, 0, sy, 0, 0}; }
// The angle is in radians; (1, 0) is taken to (cos, sin).
AffineTransform AffineTransformMakeRotation(Float angle) {
  Float c = std::cos(angle), s = std::sin(angle);
  return {c, s, -s, c, 0, 0};
}
bool AffineTransformIsIdentity(const AffineTransform& t) { return t == AffineTransformIdentity; }

// The matrix product t1 * t2 with the constant third column left out. The offset of t1 passes
// through t2: moving by 5 and then scaling by 2 gives tx = 10.
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2) {
  return {t1.a * t2.a + t1.b * t2.c,
          t1.a * t2.b + t1.b * t2.d,
          t1.c * t2.a + t1.d * t2.c,
          t1.c * t2.b + t1.d * t2.d,
          t1.tx * t2.a + t1.ty * t2.c + t2.tx,
          t1.tx * t2.b + t1.ty * t2.d + t2.ty};
}
// The new step goes in front of t, so it acts in t's own coordinates: translating a scale of 2 by
// 5 gives tx = 10, not 5. AffineTransformScale and AffineTransformRotate work the same way.
AffineTransform AffineTransformTranslate(const AffineTransform& t, Float tx, Float ty) {
  return AffineTransformConcat(AffineTransformMakeTranslation(tx, ty), t);
}
AffineTransform AffineTransformScale(const AffineTransform& t, Float sx, Float sy) {
  return AffineTransformConcat(AffineTransformMakeScale(sx, sy), t);
}
AffineTransform AffineTransformRotate(const AffineTransform& t, Float angle) {
  return AffineTransformConcat(AffineTransformMakeRotation(angle), t);
}

AffineTransform AffineTransformInvert(const AffineTransform& t) {
  Float det = t.a * t.d - t.b * t.c;
  // Only a determinant of exactly 0 counts as singular; the divisions below depend on this check.
  if (det == 0) return t;
  return {t.d / det,
          -t.b / det,
          -t.c / det,
          t.a / det,
          (t.c * t.ty - t.d * t.tx) / det,
          (t.b * t.tx - t.a * t.ty) / det};
}

Point PointApplyAffineTransform(Point p, const AffineTransform& t) {
  return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}
// A size has no position, so tx and ty are left out. The result can be negative, for example under
// a scale of -1.
Size SizeApplyAffineTransform(Size s, const AffineTransform& t) {
  return {t.a * s.width + t.c * s.height, t.b * s.width + t.d * s.height};
}

Rect RectApplyAffineTransform(const Rect& r, const AffineTransform& t) {
  if (RectIsNull(r)) return r;
  Rect s = RectStandardize(r);
  // Rotation or a negative scale can make any corner the new minimum, so all four are mapped and
  // their bounds taken. A quarter turn of a 4 by 2 rectangle at the origin spans about -2...0 by
  // 0...4.
  Point corners[4] = {{RectGetMinX(s), RectGetMinY(s)},
                      {RectGetMaxX(s), RectGetMinY(s)},
                      {RectGetMinX(s), RectGetMaxY(s)},
                      {RectGetMaxX(s), RectGetMaxY(s)}};
  Float x1 = std::numeric_limits<Float>::infinity(), y1 = x1, x2 = -x1, y2 = -x1;
  for (Point c : corners) {
    Point q = PointApplyAffineTransform(c, t);
    x1 = std::min(x1, q.x);
    y1 = std::min(y1, q.y);
    x2 = std::max(x2, q.x);
    y2 = std::max(y2, q.y);
  }
  return RectMake(x1, y1, x2 - x1, y2 - y1);
}

// Works on the rectangle as given, without standardising. Unlike RectInset it does not answer null
// when the insets exceed the size: width 10 with 6 on each side gives -2.
Rect EdgeInsetsInsetRect(const Rect& r, const EdgeInsets& i) {
  return RectMake(r.origin.x + i.left, r.origin.y + i.top, r.size.width - i.left - i.right,
                  r.size.height - i.top - i.bottom);
}

namespace {
// %g keeps six significant digits and drops trailing zeros, so values that differ slightly can
// print alike.
std::string num(Float v) { return ns::format("%g", v); }

// Built by appending: "{" + std::string&& trips a false -Wrestrict in g++ 12 release builds.
std::string braced(const std::string& first, const std::string& second) {
  std::string text = "{";
  text += first;
  text += ", ";
  text += second;
  text += '}';
  return text;
}
}  // namespace

std::string toString(Point p) { return braced(num(p.x), num(p.y)); }
std::string toString(Size s) { return braced(num(s.width), num(s.height)); }
std::string toString(const Rect& r) { return braced(toString(r.origin), toString(r.size)); }
std::ostream& operator<<(std::ostream& os, const Point& p) { return os << toString(p); }
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << toString(s); }
std::ostream& operator<<(std::ostream& os, const Rect& r) { return os << toString(r); }
std::ostream& operator<<(std::ostream& os, const AffineTransform& t) {
  return os << "[" << num(t.a) << ", " << num(t.b) << ", " << num(t.c) << ", " << num(t.d) << ", " << num(t.tx) << ", "
            << num(t.ty) << "]";
}

}  // namespace cg
