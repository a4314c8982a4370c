/*
 * Runs image effects on small synthetic bitmaps and checks the pixels that come out: blur with
 * tint and mask, corners and borders, insets, resizing, cropping, rotation, flips and small
 * animated GIFs. Helpers build the inputs and read single pixels back, comparing exactly or within
 * a tolerance where rounding or resampling is expected. Blur is also compared with a slow, plain
 * box average written here. Effects take sizes in points while the checks read pixels, so at scale
 * 2 every coordinate doubles. The fixture sets the screen scale to 2, which separates results that
 * use the screen's scale from those that keep the image's.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image/UIImage+TQImageEffect.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageDestination.h"
#include "platform/uikit/Screen.h"
#include "tests/platform/graphics/image_fixtures.h"

namespace {

using namespace TQImageEffect;
using fixtures::Pixels;
using RGBA = cg::Bitmap::RGBA;
using Mode = ui::ViewContentMode;

constexpr RGBA kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kClear{0, 0, 0, 0};

// Rows are packed at four bytes a pixel with alpha last and not premultiplied. The bytes are
// copied first because the bitmap takes over the buffer and the caller still needs its pixels.
ui::ImagePtr imageOf(const Pixels& px, double scale = 1) {
  auto bytes = px.rgba;
  auto bitmap = cg::Bitmap::create(std::size_t(px.width), std::size_t(px.height),
                                   std::size_t(px.width) * 4, cg::ImageAlphaLast, std::move(bytes));
  return ui::Image::imageWithCGImage(bitmap, scale);
}

// Left half red, right half blue.
ui::ImagePtr redBlue(int w, int h, double scale = 1) {
  // With an odd width the blue part gets the extra column: w = 5 gives two red and three blue.
  Pixels px = Pixels::filled(w, h, 255, 0, 0);
  for (int y = 0; y < h; ++y)
    for (int x = w / 2; x < w; ++x) px.set(x, y, 0, 0, 255);
  return imageOf(px, scale);
}

// Repeatable noise: the same seed gives the same opaque pixels on each run. Unsigned overflow
// wraps by definition, and the channels come from the upper bytes because the low bits of such a
// generator repeat quickly.
Pixels noise(int w, int h, unsigned seed) {
  Pixels px = Pixels::filled(w, h, 0, 0, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      px.set(x, y, std::uint8_t(seed >> 24), std::uint8_t(seed >> 16), std::uint8_t(seed >> 8));
    }
  return px;
}

RGBA at(const ui::ImagePtr& image, std::size_t x, std::size_t y) {
  return image->CGImage()->pixelAt(x, y);
}

// The tolerance applies to each channel by itself, alpha included, not to the sum of the
// differences.
bool near(RGBA a, RGBA b, int tol) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
         std::abs(a.a - b.a) <= tol;
}

::testing::AssertionResult samePixels(const ui::ImagePtr& a, const ui::ImagePtr& b, int tol = 0) {
  const auto &x = *a->CGImage(), &y = *b->CGImage();
  // Sizes must match before the loops start, since they run over the first image's bounds and
  // index both. Scale is not compared.
  if (x.width() != y.width() || x.height() != y.height())
    return ::testing::AssertionFailure() << "sizes differ";
  for (std::size_t j = 0; j < x.height(); ++j)
    for (std::size_t i = 0; i < x.width(); ++i)
      if (!near(x.pixelAt(i, j), y.pixelAt(i, j), tol))
        return ::testing::AssertionFailure() << "pixel " << i << "," << j << " differs";
  return ::testing::AssertionSuccess();
}

class ImageEffectTest : public ::testing::Test {
 protected:
  void SetUp() override { ui::Screen::mainScreen()->setScale(2); }
  void TearDown() override { ui::Screen::mainScreen()->resetOverrides(); }
};

// ---- Blur routine ----

TEST_F(ImageEffectTest, BlurWithNothingToDoGivesTheSamePixelsAtScaleOne) {
  auto image = imageOf(noise(7, 5, 1), 2);
  // Radius 0, no tint, saturation 1 and no mask leave nothing to apply. The input's scale of 2 is
  // not carried over, although a visible tint does keep it.
  auto out = TQ_imageByBlurRadius(*image, 0, std::nullopt, BlendModeNormal, 1, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->scale(), 1);
  EXPECT_EQ(out->imageOrientation(), ui::ImageOrientation::Up);
  EXPECT_TRUE(samePixels(out, image));
}

TEST_F(ImageEffectTest, BoxPlanFollowsTheRadiusInPixels) {
  // Small radii share the smallest box of 3 and differ in passes: 0.4 gives one, 1 gives two, 1.5
  // gives three. Larger radii keep three passes and widen the box, which stays odd so that it has
  // a centre pixel.
  struct Case {
    double pixels;
    std::uint32_t box;
    int passes;
  } cases[] = {{2, 3, 3}, {0.4, 3, 1}, {1, 3, 2}, {1.5, 3, 3}, {40, 37, 3}, {120, 113, 3}};
  for (const auto& c : cases) {
    auto plan = detail::boxBlurPlan(c.pixels);
    EXPECT_EQ(plan.boxSize, c.box) << c.pixels;
    EXPECT_EQ(plan.passes, c.passes) << c.pixels;
  }
}

// Plain box averages with edge extension, rounded after each direction, `passes` times.
Pixels referenceBlur(Pixels px, int box, int passes) {
  // The box must be odd: k = 1 for a box of 3 sums offsets -1 to 1, three samples. A box of 4
  // would sum five samples and divide by four.
  const int w = px.width, h = px.height, k = box / 2;
  // Repeats the border pixel for positions outside the image. With w = 3 and a box of 57, offsets
  // reach from -28 to 28, yet the index stays within 0 to 2.
  auto clampi = [](int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  for (int pass = 0; pass < passes; ++pass) {
    // Separate buffers keep each average from reading values already replaced in the same
    // direction.
    Pixels tmp = px, out = px;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          int s = 0;
          for (int d = -k; d <= k; ++d)
            s += px.rgba[std::size_t((y * w + clampi(x + d, w - 1)) * 4 + c)];
          // Adding half the box rounds to nearest: a sum of 5 over a box of 3 gives (5 + 1) / 3 =
          // 2, not 1. The result cannot pass 255, since (765 + 1) / 3 = 255.
          tmp.rgba[std::size_t((y * w + x) * 4 + c)] = std::uint8_t((s + box / 2) / box);
        }
    // The vertical direction reads the rounded horizontal result. Averaging the whole square at
    // once would round only once and could differ by a step from the exact match demanded below.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < 4; ++c) {
          int s = 0;
          for (int d = -k; d <= k; ++d)
            s += tmp.rgba[std::size_t((clampi(y + d, h - 1) * w + x) * 4 + c)];
          out.rgba[std::size_t((y * w + x) * 4 + c)] = std::uint8_t((s + box / 2) / box);
        }
    px = out;
  }
  return px;
}

TEST_F(ImageEffectTest, BlurIsBoxPassesWithEdgeExtension) {
  struct Case {
    int w, h;
    double radius, scale;
    int box, passes;
  } cases[] = {
      {9, 6, 1, 2, 3, 3},    // one point on a 2x screen: r = 2
      {9, 6, 0.2, 2, 3, 1},  // r = 0.4: one pass of the smallest box
      {5, 40, 10, 1, 9, 3},  // tall: the window slides far down
      {30, 3, 10, 1, 9, 3},  // the box is taller than the image
      {3, 3, 60, 1, 57, 3},  // far wider than the image
  };
  for (const auto& c : cases) {
    // The seed depends only on the size, so both 9 x 6 cases blur the same pixels (seed 285) and
    // differ only in radius.
    Pixels px = noise(c.w, c.h, unsigned(c.w * 31 + c.h));
    auto out = TQ_imageByBlurRadius(*imageOf(px, c.scale), c.radius, std::nullopt, BlendModeNormal,
                                    1, nullptr);
    ASSERT_TRUE(out);
    // The plan works in pixels, so the radius in points is multiplied by the scale: 0.2 x 2 = 0.4.
    auto plan = detail::boxBlurPlan(c.radius * c.scale);
    EXPECT_EQ(int(plan.boxSize), c.box);
    EXPECT_EQ(plan.passes, c.passes);
    // Zero tolerance: the blur has to round exactly as the reference does, in each direction and
    // each pass.
    EXPECT_TRUE(samePixels(out, imageOf(referenceBlur(px, c.box, c.passes)), 0))
        << c.w << "x" << c.h;
  }
}

TEST_F(ImageEffectTest, BlurKeepsAUniformImageAndSpreadsALineEvenly) {
  auto flat = TQ_imageByBlurRadius(*imageOf(Pixels::filled(20, 12, 40, 120, 200)), 20, std::nullopt,
                                   0, 1, nullptr);
  ASSERT_TRUE(flat);
  // Corners are sampled as well as the middle, because a blur that counted outside pixels as clear
  // would change the edges first.
  for (std::size_t y : {0u, 6u, 11u})
    for (std::size_t x : {0u, 10u, 19u}) EXPECT_EQ(at(flat, x, y), (RGBA{40, 120, 200, 255}));

  // Column 20 is the centre of 41, with 20 columns on either side, so the borders affect both
  // sides equally.
  Pixels line = Pixels::filled(41, 5, 0, 0, 0);
  for (int y = 0; y < 5; ++y) line.set(20, y, 255, 255, 255);
  auto out = TQ_imageByBlurRadius(*imageOf(line), 3, std::nullopt, 0, 1, nullptr);
  ASSERT_TRUE(out);
  for (std::size_t d = 1; d < 10; ++d) EXPECT_EQ(at(out, 20 - d, 2), at(out, 20 + d, 2)) << d;
  // The peak has to fall off with distance yet still reach three pixels out.
  EXPECT_GT(at(out, 20, 2).r, at(out, 23, 2).r);
  EXPECT_GT(at(out, 23, 2).r, 0);
}

TEST_F(ImageEffectTest, GrayscaleHasEqualChannelsAndKeepsAlpha) {
  Pixels px = noise(6, 4, 3);
  px.set(0, 0, 255, 0, 0, 128);
  px.set(1, 0, 255, 255, 255);
  auto gray = TQ_imageByGrayscale(*imageOf(px));
  ASSERT_TRUE(gray);
  for (std::size_t y = 0; y < 4; ++y)
    for (std::size_t x = 0; x < 6; ++x) {
      RGBA p = at(gray, x, y);
      EXPECT_LE(std::abs(p.r - p.g), 1);
      EXPECT_LE(std::abs(p.g - p.b), 1);
    }
  // Alpha stays at 128 and does not scale the colour read back: 0.2126 x 255 is about 54, where a
  // premultiplied value would be near 27.
  EXPECT_NEAR(at(gray, 0, 0).a, 128, 1);
  EXPECT_GE(at(gray, 1, 0).r, 253);
  // Pure red weighs 0.2126.
  EXPECT_NEAR(at(gray, 0, 0).r, 54, 3);
}

TEST_F(ImageEffectTest, SaturationMatrixIsTheIdentityAtOne) {
  auto m = detail::saturationMatrix(1);
  // The matrix is 4 x 4 in fixed point with 256 standing for one. Indexes 0, 5, 10 and 15 form the
  // diagonal.
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 256 : 0) << i;
  auto g = detail::saturationMatrix(0);
  // At saturation 0 the weights 0.0722, 0.7152 and 0.2126 times 256 become 18, 183 and 54, blue
  // first and red last. They add up to 255, one short of 256, so exact white cannot be expected
  // from them.
  EXPECT_EQ(g[0], 18);
  EXPECT_EQ(g[4], 183);
  EXPECT_EQ(g[8], 54);
}

TEST_F(ImageEffectTest, TintIsDrawnOverTheEffectAtTheReceiversScale) {
  auto image = redBlue(8, 4, 2);
  auto out =
      TQ_imageByBlurRadius(*image, 0, ui::Color::colorWithWhite(1, 1), BlendModeNormal, 1, nullptr);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->scale(), 2);
  EXPECT_EQ(out->CGImage()->width(), 8u);
  EXPECT_EQ(at(out, 0, 0), (RGBA{255, 255, 255, 255}));
  // A tint with no alpha does not count.
  auto none =
      TQ_imageByBlurRadius(*image, 0, ui::Color::colorWithWhite(1, 0), BlendModeNormal, 1, nullptr);
  // Scale 1 shows that the clear tint was treated as no tint, since a tint that counts keeps the
  // receiver's 2.
  EXPECT_EQ(none->scale(), 1);

  auto dark = TQ_imageByBlurDark(*imageOf(Pixels::filled(10, 10, 255, 255, 255)));
  ASSERT_TRUE(dark);
  // The input is pure white, so the drop comes from the effect; 140 is an upper bound, not the
  // expected value.
  EXPECT_LT(at(dark, 5, 5).r, 140);
}

TEST_F(ImageEffectTest, MaskLimitsTheEffectToItsOpaqueArea) {
  // Mask pixels are all black and differ only in alpha, so alpha alone decides where the effect
  // shows.
  Pixels maskPx = Pixels::filled(8, 4, 0, 0, 0, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) maskPx.set(x, y, 0, 0, 0, 255);
  Pixels px = Pixels::filled(8, 4, 255, 0, 0);
  // Radius 0 with saturation 0 makes the effect a pure greying. No blur carries colour across the
  // mask's edge, so the two halves can be checked exactly.
  auto out = TQ_imageByBlurRadius(*imageOf(px), 0, std::nullopt, 0, 0, imageOf(maskPx));
  ASSERT_TRUE(out);
  RGBA left = at(out, 1, 1), right = at(out, 6, 1);
  EXPECT_EQ(left.r, left.g);
  EXPECT_EQ(right, kRed);
}

TEST_F(ImageEffectTest, BlurRefusalsAreLogged) {
  // Has to exist before the calls whose messages it collects.
  ns::LogCapture log;
  // One pixel at scale 2 is half a point, and the limit of 1 applies to points, hence the 0.50 in
  // the message.
  auto tiny = imageOf(Pixels::filled(1, 1, 1, 2, 3), 2);
  EXPECT_FALSE(TQ_imageByBlurRadius(*tiny, 5, std::nullopt, 0, 1, nullptr));
  EXPECT_TRUE(log.contains(
      "UIImage+TQAdd error: invalid size: (0.50 x 0.50). Both dimensions must be >= 1: "));
  // Its size of 4 x 4 points passes the size check, so the refusal comes from the lack of a
  // bitmap.
  ui::Image empty(cg::SizeMake(4, 4), 1);
  EXPECT_FALSE(TQ_imageByBlurRadius(empty, 5, std::nullopt, 0, 1, nullptr));
  EXPECT_TRUE(log.contains("UIImage+TQAdd error: inputImage must be backed by a CGImage: "));
  auto mask = std::make_shared<ui::Image>(cg::SizeMake(4, 4), 1);
  EXPECT_FALSE(TQ_imageByBlurRadius(*redBlue(4, 4), 5, std::nullopt, 0, 1, mask));
  EXPECT_TRUE(log.contains("UIImage+TQAdd error: effectMaskImage must be backed by a CGImage: "));
}

// ---- Corners, insets, resizing, cropping ----

TEST_F(ImageEffectTest, RoundedCornersFollowTheCornerSet) {
  struct Case {
    RectCorner corners;
    bool tl, tr, bl, br;  // transparent?
  } cases[] = {{RectCornerAllCorners, true, true, true, true},
               {RectCornerTopLeft, true, false, false, false},
               {RectCornerTopRight | RectCornerBottomLeft, false, true, true, false},
               {RectCornerBottomRight, false, false, false, true}};
  auto image = imageOf(Pixels::filled(20, 20, 0, 0, 255));
  for (const auto& c : cases) {
    auto out = TQ_imageByRoundCornerRadius(*image, 6, c.corners, 0, std::nullopt, 0);
    ASSERT_TRUE(out);
    // The outermost pixel of a rounded corner is fully clear, while a corner left square keeps its
    // alpha.
    EXPECT_EQ(at(out, 0, 0).a == 0, c.tl) << c.corners;
    EXPECT_EQ(at(out, 19, 0).a == 0, c.tr) << c.corners;
    EXPECT_EQ(at(out, 0, 19).a == 0, c.bl) << c.corners;
    EXPECT_EQ(at(out, 19, 19).a == 0, c.br) << c.corners;
    EXPECT_EQ(at(out, 10, 10), kBlue);
  }
  // Top and bottom swap while left and right stay. The pair in the next check therefore maps onto
  // itself.
  EXPECT_EQ(detail::flippedCorners(RectCornerTopLeft), RectCornerBottomLeft);
  EXPECT_EQ(detail::flippedCorners(RectCornerBottomRight | RectCornerTopRight),
            RectCornerTopRight | RectCornerBottomRight);
}

TEST_F(ImageEffectTest, BorderIsStrokedInsideAndTooWideABorderGivesATransparentImage) {
  auto image = imageOf(Pixels::filled(20, 12, 0, 0, 255));
  auto out = TQ_imageByRoundCornerRadius(*image, 3, 2, ui::Color::redColor());
  ASSERT_TRUE(out);
  // From the top edge inwards, row 0 is clear, row 2 lies in the red stroke and row 6 is the
  // untouched image.
  EXPECT_EQ(at(out, 10, 0).a, 0);
  EXPECT_EQ(at(out, 10, 2), kRed);
  EXPECT_EQ(at(out, 10, 6), kBlue);

  // Two borders of 6.5 need 13 points and the image is 12 high, so no area is left. The result is
  // a clear image of the full size, not null.
  auto gone = TQ_imageByRoundCornerRadius(*image, 3, 6.5, ui::Color::redColor());
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->size(), image->size());
  for (std::size_t y = 0; y < 12; ++y)
    for (std::size_t x = 0; x < 20; ++x) ASSERT_EQ(at(gone, x, y).a, 0) << x << "," << y;
}

TEST_F(ImageEffectTest, NegativeInsetsEnlargeWithAColouredFrame) {
  auto image = imageOf(Pixels::filled(10, 6, 0, 0, 255), 2);  // 5 x 3 points
  auto out =
      TQ_imageByInsetEdge(*image, cg::EdgeInsetsMake(-10, -10, -10, -10), ui::Color::redColor());
  ASSERT_TRUE(out);
  // Negative insets add to the size: 5 + 10 + 10 = 25 and 3 + 10 + 10 = 23 points, or 50 x 46
  // pixels, which makes (49, 45) the last pixel.
  EXPECT_EQ(out->size(), cg::SizeMake(25, 23));
  EXPECT_EQ(out->scale(), 2);
  EXPECT_EQ(at(out, 0, 0), kRed);
  EXPECT_EQ(at(out, 49, 45), kRed);
  // Ten points at scale 2 put the image's first pixel at (20, 20) and its last at (20 + 10 - 1, 20
  // + 6 - 1) = (29, 25).
  EXPECT_EQ(at(out, 20, 20), kBlue);
  EXPECT_EQ(at(out, 29, 25), kBlue);

  auto cut = TQ_imageByInsetEdge(*image, cg::EdgeInsetsMake(1, 1, 0, 0), std::nullopt);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->size(), cg::SizeMake(4, 2));
  // Left 3 and right 2 use up the whole width of 5 points, and an empty result is refused.
  EXPECT_FALSE(TQ_imageByInsetEdge(*image, cg::EdgeInsetsMake(0, 3, 0, 2), ui::Color::redColor()));
}

TEST_F(ImageEffectTest, ResizeLaysTheImageOutByContentMode) {
  auto image = redBlue(4, 2);
  // The source is 4 x 2 with red in columns 0 and 1. Aspect fit into 4 x 4 keeps its size and
  // centres it in rows 1 and 2; aspect fill doubles it to 8 x 4 and cuts two columns from each
  // side. Center in 6 x 4 shifts it by (1, 1), BottomRight by (2, 2).
  struct Case {
    Mode mode;
    cg::Size size;
    std::vector<std::pair<std::pair<int, int>, RGBA>> expect;
  } cases[] = {
      {Mode::ScaleToFill,
       {8, 2},
       {{{0, 0}, kRed}, {{2, 1}, kRed}, {{5, 0}, kBlue}, {{7, 1}, kBlue}}},
      {Mode::ScaleAspectFit,
       {4, 4},
       {{{0, 0}, kClear}, {{0, 1}, kRed}, {{3, 2}, kBlue}, {{3, 3}, kClear}}},
      {Mode::ScaleAspectFill, {4, 4}, {{{0, 0}, kRed}, {{3, 3}, kBlue}}},
      {Mode::Center, {6, 4}, {{{0, 0}, kClear}, {{1, 1}, kRed}, {{4, 2}, kBlue}, {{5, 3}, kClear}}},
      {Mode::TopLeft,
       {6, 4},
       {{{0, 0}, kRed}, {{3, 1}, kBlue}, {{4, 0}, kClear}, {{0, 2}, kClear}}},
      {Mode::BottomRight,
       {6, 4},
       {{{2, 2}, kRed}, {{5, 3}, kBlue}, {{1, 3}, kClear}, {{5, 1}, kClear}}},
      {Mode::Bottom, {4, 4}, {{{0, 3}, kRed}, {{0, 1}, kClear}}},
      {Mode::Right, {8, 2}, {{{4, 0}, kRed}, {{7, 1}, kBlue}, {{3, 0}, kClear}}},
  };
  for (const auto& c : cases) {
    auto out = TQ_imageByResizeToSize(*image, c.size, c.mode);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->size(), c.size);
    // Stretching blends colours where red meets blue, so the sampled points keep clear of that
    // seam when scaled to fill and a tolerance of 8 is allowed.
    for (const auto& [xy, colour] : c.expect)
      EXPECT_TRUE(near(at(out, std::size_t(xy.first), std::size_t(xy.second)), colour, 8))
          << int(c.mode) << " at " << xy.first << "," << xy.second;
  }
  EXPECT_FALSE(TQ_imageByResizeToSize(*image, {0, 3}));
}

TEST_F(ImageEffectTest, DrawInRectClipsToTheRectangleOnlyWhenAsked) {
  auto image = imageOf(Pixels::filled(4, 4, 255, 0, 0));
  for (bool clip : {false, true}) {
    auto ctx = cg::BitmapContext::create(6, 6, cg::BitmapDisplayAlpha);
    // Puts the origin at the top left: y becomes 6 - y, matching the row order used by pixelAt.
    // The move has to come before the flip; the other way round, y would become -(y + 6), outside
    // the bitmap.
    ctx->translateCTM(0, 6);
    ctx->scaleCTM(1, -1);
    // A 4 x 4 image centred on the 2 x 2 rectangle covers pixels 1 to 4, so (1, 1) is painted only
    // when drawing is not clipped.
    TQ_drawInRect(*image, cg::RectMake(2, 2, 2, 2), Mode::Center, clip, ctx.get());
    auto drawn = ctx->makeImage();
    EXPECT_EQ(drawn->pixelAt(2, 2), kRed);
    EXPECT_EQ(drawn->pixelAt(1, 1).a, clip ? 0 : 255);
  }
  // Nothing is asserted here: the check is that a null context lets the call return.
  TQ_drawInRect(*image, cg::RectMake(0, 0, 2, 2), Mode::Center, true, nullptr);
}

TEST_F(ImageEffectTest, CropTakesPointsTimesScale) {
  auto image = redBlue(8, 4, 2);  // 4 x 2 points
  // In pixels the rectangle is (2, 1, 4, 2). It takes columns 2 to 5, and since blue starts at
  // column 4, the result has two red and two blue columns.
  auto out = TQ_imageByCropToRect(*image, cg::RectMake(1, 0.5, 2, 1));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->scale(), 2);
  EXPECT_EQ(out->CGImage()->width(), 4u);
  EXPECT_EQ(out->CGImage()->height(), 2u);
  EXPECT_EQ(at(out, 1, 0), kRed);
  EXPECT_EQ(at(out, 2, 1), kBlue);
  // Reaches past the border: (6, 2, 10, 10) in pixels is cut down to the two columns and two rows
  // that exist. A rectangle wholly outside, or one without area, gives null instead.
  auto edge = TQ_imageByCropToRect(*image, cg::RectMake(3, 1, 5, 5));
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->CGImage()->width(), 2u);
  EXPECT_FALSE(TQ_imageByCropToRect(*image, cg::RectMake(10, 10, 2, 2)));
  EXPECT_FALSE(TQ_imageByCropToRect(*image, cg::RectMake(0, 0, 0, 2)));
}

// ---- Rotation, flips, tint ----

TEST_F(ImageEffectTest, RotationsAndFlipsMovePixels) {
  auto image = redBlue(2, 1, 2);
  // Turning left moves the right end of the row to the top, so blue lies above red; turning right
  // gives the reverse.
  auto left = TQ_imageByRotateLeft90(*image);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->CGImage()->width(), 1u);
  EXPECT_EQ(left->CGImage()->height(), 2u);
  EXPECT_EQ(left->scale(), 2);
  EXPECT_EQ(at(left, 0, 0), kBlue);
  EXPECT_EQ(at(left, 0, 1), kRed);
  auto right = TQ_imageByRotateRight90(*image);
  EXPECT_EQ(at(right, 0, 0), kRed);
  EXPECT_EQ(at(right, 0, 1), kBlue);

  auto turned = TQ_imageByRotate180(*image);
  EXPECT_EQ(at(turned, 0, 0), kBlue);
  auto mirrored = TQ_imageByFlipHorizontal(*image);
  EXPECT_EQ(at(mirrored, 0, 0), kBlue);
  // Starts from the left-turned column, because a vertical flip of the one-row image would change
  // nothing.
  auto upsideDown = TQ_imageByFlipVertical(*left);
  EXPECT_EQ(at(upsideDown, 0, 0), kRed);
  EXPECT_EQ(at(upsideDown, 0, 1), kBlue);

  auto square = imageOf(Pixels::filled(10, 10, 0, 0, 255));
  // With true the canvas grows to hold the turned square, whose diagonal is 10 x 1.414 = 14.1,
  // giving 14 pixels. With false it stays at 10 and the corners are cut off.
  EXPECT_EQ(TQ_imageByRotate(*square, M_PI / 4, true)->CGImage()->width(), 14u);
  EXPECT_EQ(TQ_imageByRotate(*square, M_PI / 4, false)->CGImage()->width(), 10u);
}

TEST_F(ImageEffectTest, TintFillsTheImagesShape) {
  // Clear pixels carry the same colour values as the opaque one, so only alpha can tell the tint
  // where to go.
  Pixels px = Pixels::filled(4, 2, 10, 20, 30, 0);
  px.set(0, 0, 10, 20, 30, 255);
  auto out = TQ_imageByTintColor(*imageOf(px, 2), ui::Color::greenColor());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->scale(), 2);
  EXPECT_EQ(at(out, 0, 0), (RGBA{0, 255, 0, 255}));
  EXPECT_EQ(at(out, 3, 1).a, 0);
}

TEST_F(ImageEffectTest, ColourAndDrawnImagesUseTheScreenScale) {
  auto dot = TQ_imageWithColor(ui::Color::redColor());
  ASSERT_TRUE(dot);
  EXPECT_EQ(dot->size(), cg::SizeMake(1, 1));
  EXPECT_EQ(dot->scale(), 2);
  // One point at scale 2 makes 2 x 2 pixels, so (1, 1) is the last one and proves the fill is
  // complete.
  EXPECT_EQ(at(dot, 1, 1), kRed);
  EXPECT_FALSE(TQ_imageWithColor(std::nullopt));
  EXPECT_FALSE(TQ_imageWithColor(ui::Color::redColor(), {0, 1}));

  // 3 x 2 points make 6 x 4 pixels, and the filled point covers the first two rows and columns.
  // Row 3 would be the blue one if the origin were at the bottom.
  auto drawn = TQ_imageWithSize(
      {3, 2}, [](cg::BitmapContext& ctx) { ctx.fillRect(cg::RectMake(0, 0, 1, 1), 0, 0, 1, 1); });
  ASSERT_TRUE(drawn);
  EXPECT_EQ(at(drawn, 0, 0), kBlue);  // the callback's origin is the top left
  EXPECT_EQ(at(drawn, 0, 3).a, 0);
  EXPECT_FALSE(TQ_imageWithSize({3, 2}, nullptr));

  EXPECT_TRUE(TQ_hasAlphaChannel(*drawn));
  auto opaque =
      ui::Image::imageWithCGImage(cg::bitmapConverted(drawn->CGImage(), cg::BitmapDisplayOpaque));
  EXPECT_FALSE(TQ_hasAlphaChannel(*opaque));
}

// ---- Small GIF ----

TEST_F(ImageEffectTest, SmallGifRepeatsFramesByTheirShareOfTheDelays) {
  // Each frame is repeated by its delay over the common divisor: 4 and 10 share 2, giving 2 and 5
  // copies of 0.02 s, 0.14 s in all. In the last case a delay of 1 counts as 10, so both frames
  // last 0.1 s.
  struct Case {
    int delay0, delay1;  // centiseconds
    std::size_t first, second;
    double total;
  } cases[] = {{4, 10, 2, 5, 0.14}, {10, 10, 1, 1, 0.2}, {1, 10, 1, 1, 0.2}};
  for (const auto& c : cases) {
    ns::Data data = fixtures::gif(3, 2,
                                  {fixtures::solidGifFrame(0, 0, 3, 2, 0, c.delay0),
                                   fixtures::solidGifFrame(0, 0, 3, 2, 2, c.delay1)});
    auto image = TQ_imageWithSmallGIFData(data, 2);
    ASSERT_TRUE(image);
    const auto& frames = image->images();
    // Fatal on purpose, since the frames are indexed below using these counts.
    ASSERT_EQ(frames.size(), c.first + c.second) << c.delay0;
    EXPECT_NEAR(image->duration(), c.total, 1e-9);
    EXPECT_EQ(frames.front()->scale(), 2);
    EXPECT_EQ(at(frames.front(), 0, 0), kRed);
    EXPECT_EQ(at(frames[c.first], 0, 0), kBlue);
    // Compares pointers: repeated frames share one image object instead of holding copies of the
    // pixels.
    EXPECT_EQ(frames[c.first - 1], frames.front());
  }
}

TEST_F(ImageEffectTest, SmallGifOfOneFrameIsAStillImageAndBadDataIsNothing) {
  auto still = TQ_imageWithSmallGIFData(
      fixtures::gif(3, 2, {fixtures::solidGifFrame(0, 0, 3, 2, 1, 10)}), 1);
  ASSERT_TRUE(still);
  // A single frame leaves the list of animation images empty; the picture is the image's own
  // bitmap.
  EXPECT_TRUE(still->images().empty());
  EXPECT_EQ(at(still, 0, 0), (RGBA{0, 255, 0, 255}));
  // Begins with a valid signature but ends inside the header, so the signature alone must not be
  // enough.
  EXPECT_FALSE(TQ_imageWithSmallGIFData(ns::Data{'G', 'I', 'F', '8', '9', 'a', 1, 2}, 1));
  EXPECT_FALSE(TQ_imageWithSmallGIFData({}, 1));
}

}  // namespace
