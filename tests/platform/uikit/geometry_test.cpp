/*
 * Checks the rectangle and affine-transform helpers in namespace cg against worked numbers. The
 * tests share no state: each builds its values with the Make functions, passes them through the
 * function under test and compares the result. Comparison is exact where the arithmetic is, and
 * allows for rounding after an inversion or a rotation.
 */
#include "platform/graphics/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace cg;

TEST(Geometry, RectEdgesReadNegativeSizesAsStandardised) {
  // Width -4 from x 10 covers 6 to 10 and height -6 from y 20 covers 14 to 20, so the origin is
  // the far corner here.
  Rect r = RectMake(10, 20, -4, -6);
  EXPECT_EQ(RectGetMinX(r), 6);
  EXPECT_EQ(RectGetMaxX(r), 10);
  EXPECT_EQ(RectGetMinY(r), 14);
  EXPECT_EQ(RectGetMaxY(r), 20);
  EXPECT_EQ(RectGetMidX(r), 8);
  EXPECT_EQ(RectStandardize(r), RectMake(6, 14, 4, 6));
}

TEST(Geometry, ContainsPointIncludesMinEdgesOnly) {
  Rect r = RectMake(0, 0, 10, 10);
  struct Case {
    Point p;
    bool inside;
  } cases[] = {{{0, 0}, true}, {{9.99, 9.99}, true}, {{10, 5}, false}, {{5, 10}, false}, {{-0.01, 5}, false}};
  for (const auto& c : cases) EXPECT_EQ(RectContainsPoint(r, c.p), c.inside) << toString(c.p);
  EXPECT_FALSE(RectContainsPoint(RectNull, {0, 0}));
}

TEST(Geometry, IntersectionUnionInsetAndDivide) {
  Rect a = RectMake(0, 0, 10, 10), b = RectMake(5, 5, 10, 10);
  EXPECT_EQ(RectIntersection(a, b), RectMake(5, 5, 5, 5));
  EXPECT_TRUE(RectIsNull(RectIntersection(a, RectMake(20, 20, 1, 1))));
  EXPECT_FALSE(RectIntersectsRect(a, RectMake(10, 0, 5, 5))) << "touching edges do not intersect";
  EXPECT_EQ(RectUnion(a, b), RectMake(0, 0, 15, 15));
  EXPECT_EQ(RectUnion(RectNull, b), b);
  EXPECT_EQ(RectInset(a, 2, 3), RectMake(2, 3, 6, 4));
  EXPECT_TRUE(RectIsNull(RectInset(a, 6, 0))) << "insetting past the middle gives the null rectangle";
  // The span 0.5 to 1.5 grows outwards to whole numbers, 0 to 2, on both axes.
  EXPECT_EQ(RectIntegral(RectMake(0.5, 0.5, 1, 1)), RectMake(0, 0, 2, 2));
  Rect slice, rest;
  // Cutting 3 from the MaxY side puts the slice at y = 10 - 3 = 7 and leaves the first 7 as the
  // rest.
  RectDivide(a, &slice, &rest, 3, RectEdge::MaxY);
  EXPECT_EQ(slice, RectMake(0, 7, 10, 3));
  EXPECT_EQ(rest, RectMake(0, 0, 10, 7));
  // Asking for 30 of a width of 10 is clamped: the slice takes everything and the rest keeps width
  // 0 instead of going negative.
  RectDivide(a, &slice, &rest, 30, RectEdge::MinX);
  EXPECT_EQ(slice, a);
  EXPECT_EQ(rest.size.width, 0);
  // The insets are top, left, bottom, right, so the width is 10 - 2 - 4 = 4 and the height 10 - 1
  // - 3 = 6.
  EXPECT_EQ(EdgeInsetsInsetRect(a, {1, 2, 3, 4}), RectMake(2, 1, 4, 6));
}

TEST(Geometry, TransformsComposeInOrderAndInvert) {
  AffineTransform t = AffineTransformConcat(AffineTransformMakeScale(2, 2), AffineTransformMakeTranslation(10, 0));
  EXPECT_EQ(PointApplyAffineTransform({1, 1}, t), (Point{12, 2})) << "scale first, then translate";
  // The existing scale doubles the added offset of 10, hence 20 in the result.
  EXPECT_EQ(AffineTransformTranslate(AffineTransformMakeScale(2, 2), 10, 0), AffineTransformMake(2, 0, 0, 2, 20, 0))
      << "translate applies inside the existing scale";
  AffineTransform inv = AffineTransformInvert(t);
  Point back = PointApplyAffineTransform(PointApplyAffineTransform({3, 4}, t), inv);
  EXPECT_DOUBLE_EQ(back.x, 3);
  EXPECT_DOUBLE_EQ(back.y, 4);
  // A zero x scale makes the determinant zero, so there is no inverse and the input comes back
  // unchanged.
  AffineTransform singular = AffineTransformMakeScale(0, 1);
  EXPECT_EQ(AffineTransformInvert(singular), singular);
  // A quarter turn maps (x, y) to (-y, x), so the height of 20 becomes a width running from -20 to
  // 0. The cosine of M_PI / 2 is not exactly zero in doubles, hence the tolerance.
  Rect r = RectApplyAffineTransform(RectMake(0, 0, 10, 20), AffineTransformMakeRotation(M_PI / 2));
  EXPECT_NEAR(r.size.width, 20, 1e-9);
  EXPECT_NEAR(r.size.height, 10, 1e-9);
  EXPECT_NEAR(r.origin.x, -20, 1e-9);
}

}  // namespace
