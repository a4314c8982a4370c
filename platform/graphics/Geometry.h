// Plane geometry in points: points, sizes, rectangles, affine transforms and edge insets, with the
// platform's rectangle functions (standardising, insetting, intersecting, dividing). Values only;
// nothing here knows about views or drawing.
#pragma once

#include <cmath>
#include <iosfwd>
#include <limits>
#include <string>

namespace cg {

using Float = double;

struct Point {
  Float x = 0;
  Float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  Float width = 0;
  Float height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  Point origin;
  Size size;
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline constexpr Point PointZero{};
inline constexpr Size SizeZero{};
inline constexpr Rect RectZero{};
// The null rectangle: what an empty intersection answers.
inline constexpr Rect RectNull{{std::numeric_limits<Float>::infinity(), std::numeric_limits<Float>::infinity()},
                               {0, 0}};

inline Point PointMake(Float x, Float y) { return {x, y}; }
inline Size SizeMake(Float w, Float h) { return {w, h}; }
inline Rect RectMake(Float x, Float y, Float w, Float h) { return {{x, y}, {w, h}}; }

// Rectangles with a negative width or height are read as their standardised form, as the platform does.
Rect RectStandardize(const Rect& r);
Float RectGetMinX(const Rect& r);
Float RectGetMidX(const Rect& r);
Float RectGetMaxX(const Rect& r);
Float RectGetMinY(const Rect& r);
Float RectGetMidY(const Rect& r);
Float RectGetMaxY(const Rect& r);
Float RectGetWidth(const Rect& r);
Float RectGetHeight(const Rect& r);
bool RectIsNull(const Rect& r);
bool RectIsEmpty(const Rect& r);
bool RectIsInfinite(const Rect& r);
bool RectEqualToRect(const Rect& a, const Rect& b);
bool RectContainsPoint(const Rect& r, Point p);  // min edges inside, max edges outside
bool RectContainsRect(const Rect& outer, const Rect& inner);
bool RectIntersectsRect(const Rect& a, const Rect& b);
Rect RectIntersection(const Rect& a, const Rect& b);  // RectNull when they do not meet
Rect RectUnion(const Rect& a, const Rect& b);
Rect RectOffset(const Rect& r, Float dx, Float dy);
Rect RectInset(const Rect& r, Float dx, Float dy);    // RectNull when the result would be negative
Rect RectIntegral(const Rect& r);

enum class RectEdge { MinX, MinY, MaxX, MaxY };
void RectDivide(const Rect& r, Rect* slice, Rect* remainder, Float amount, RectEdge edge);

bool SizeEqualToSize(Size a, Size b);
bool PointEqualToPoint(Point a, Point b);

// 2-D affine transform [a b 0; c d 0; tx ty 1], row-vector convention: p' = p * M.
struct AffineTransform {
  Float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

inline constexpr AffineTransform AffineTransformIdentity{};
AffineTransform AffineTransformMake(Float a, Float b, Float c, Float d, Float tx, Float ty);
AffineTransform AffineTransformMakeTranslation(Float tx, Float ty);
AffineTransform AffineTransformMakeScale(Float sx, Float sy);
AffineTransform AffineTransformMakeRotation(Float angle);
bool AffineTransformIsIdentity(const AffineTransform& t);
// t1 then t2.
AffineTransform AffineTransformConcat(const AffineTransform& t1, const AffineTransform& t2);
AffineTransform AffineTransformTranslate(const AffineTransform& t, Float tx, Float ty);
AffineTransform AffineTransformScale(const AffineTransform& t, Float sx, Float sy);
AffineTransform AffineTransformRotate(const AffineTransform& t, Float angle);
// A singular transform is answered unchanged, as the platform does.
AffineTransform AffineTransformInvert(const AffineTransform& t);
Point PointApplyAffineTransform(Point p, const AffineTransform& t);
Size SizeApplyAffineTransform(Size s, const AffineTransform& t);
// The smallest axis-aligned rectangle holding the transformed corners.
Rect RectApplyAffineTransform(const Rect& r, const AffineTransform& t);

// Insets from each edge of a rectangle (top, left, bottom, right).
struct EdgeInsets {
  Float top = 0, left = 0, bottom = 0, right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};
inline constexpr EdgeInsets EdgeInsetsZero{};
inline EdgeInsets EdgeInsetsMake(Float top, Float left, Float bottom, Float right) {
  return {top, left, bottom, right};
}
Rect EdgeInsetsInsetRect(const Rect& r, const EdgeInsets& insets);

// Text forms for failure messages: "{x, y}", "{w, h}", "{{x, y}, {w, h}}".
std::string toString(Point p);
std::string toString(Size s);
std::string toString(const Rect& r);
std::ostream& operator<<(std::ostream& os, const Point& p);
std::ostream& operator<<(std::ostream& os, const Size& s);
std::ostream& operator<<(std::ostream& os, const Rect& r);
std::ostream& operator<<(std::ostream& os, const AffineTransform& t);

}  // namespace cg
