/*
 * Checks pixel layout conversion, the limits on bitmap creation, and drawing through
 * BitmapContext. The drawing tests paint into a small context, take a snapshot with makeImage()
 * and read single pixels back. Two coordinate systems meet there: drawing has its origin at the
 * bottom left, while pixelAt() counts rows from the top.
 */
#include <gtest/gtest.h>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/BitmapContext.h"

namespace {

using cg::Bitmap;

// Every layout round-trips with straight colours; premultiplied layouts lose at most one level.
TEST(PixelConversion, EveryLayoutRoundTrips) {
  // Four pixels: opaque, half transparent, fully transparent with a colour left in it, and white
  // at alpha 64, where premultiplying loses the most.
  const std::uint8_t straight[] = {200, 100, 50, 255, 200, 100, 50, 128, 10, 20, 30, 0, 255, 255, 255, 64};
  // Covers alpha values 1 to 6; the next test wants 0 and 7 refused.
  for (cg::BitmapInfo alpha = 1; alpha <= 6; ++alpha) {
    for (cg::BitmapInfo order : {cg::ImageByteOrderDefault, cg::ImageByteOrder32Little, cg::ImageByteOrder32Big}) {
      cg::BitmapInfo info = alpha | order;
      std::uint8_t mid[16], back[16];
      ASSERT_TRUE(cg::convertPixels(straight, 16, cg::ImageAlphaLast, mid, 16, info, 4, 1));
      ASSERT_TRUE(cg::convertPixels(mid, 16, info, back, 16, cg::ImageAlphaLast, 4, 1));
      bool skip = alpha >= 5;
      for (int px = 0; px < 4; ++px) {
        const std::uint8_t* s = straight + px * 4;
        const std::uint8_t* b = back + px * 4;
        SCOPED_TRACE(testing::Message() << "info " << info << " pixel " << px);
        if (skip) {
          // No alpha: the colour as shown over black, fully opaque.
          EXPECT_EQ(b[3], 255);
          // For example, red 200 at alpha 128 becomes 200 * 128 / 255 = 100, and the fully
          // transparent pixel becomes black.
          EXPECT_NEAR(b[0], s[0] * s[3] / 255, 1);
        } else {
          EXPECT_EQ(b[3], s[3]);
          if (s[3] != 0) {
            // One step of a premultiplied channel is worth about 255 / alpha steps of the straight
            // one. At alpha 64 this allows 3 + 1 = 4 levels, at 128 it allows 2. Straight layouts
            // must match exactly, and at alpha 0 the colour is gone, so it is not compared.
            int tolerance = (alpha == 1 || alpha == 2) ? 255 / s[3] + 1 : 0;
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(b[c], s[c], tolerance);
          }
        }
      }
    }
  }
}

TEST(PixelConversion, RefusesUnsupportedLayouts) {
  std::uint8_t a[4] = {}, b[4] = {};
  EXPECT_FALSE(cg::convertPixels(a, 4, 0, b, 4, cg::BitmapDisplayAlpha, 1, 1));
  EXPECT_FALSE(cg::convertPixels(a, 4, cg::ImageAlphaFirst | cg::ImageByteOrder16Little, b, 4, 2, 1, 1));
  EXPECT_FALSE(cg::convertPixels(a, 4, 7, b, 4, 2, 1, 1));
}

TEST(BitmapCreate, ChecksGeometryAndPixelCap) {
  // Two rows of 8 bytes need 16, so 15 is one short. In the next line the size is enough, but a
  // row of 4 bytes cannot hold two pixels.
  EXPECT_EQ(Bitmap::create(2, 2, 8, cg::BitmapDisplayAlpha, std::vector<std::uint8_t>(15)), nullptr);
  EXPECT_EQ(Bitmap::create(2, 2, 4, cg::BitmapDisplayAlpha, std::vector<std::uint8_t>(16)), nullptr);
  EXPECT_NE(Bitmap::create(2, 2, 8, cg::BitmapDisplayAlpha, std::vector<std::uint8_t>(16)), nullptr);
  EXPECT_FALSE(cg::checkedRowBytes(0, 5));
  // 2^40 * 2^40 is 2^80, which would wrap to 0 in 64 bits and slip under the cap if it were
  // multiplied unchecked.
  EXPECT_FALSE(cg::checkedRowBytes(std::uint64_t(1) << 40, std::uint64_t(1) << 40));
  // The cap is shared by the whole process, so it is put back for the tests that follow. It is
  // inclusive: 10 x 10 passes at 100, 11 x 10 does not.
  auto saved = cg::maxImagePixels();
  cg::setMaxImagePixels(100);
  EXPECT_FALSE(cg::checkedRowBytes(11, 10));
  EXPECT_TRUE(cg::checkedRowBytes(10, 10));
  cg::setMaxImagePixels(saved);
  // 10 pixels take 40 bytes, rounded up to the next multiple of 32.
  EXPECT_EQ(*cg::checkedRowBytes(10, 1, 32), 64u);
}

// A 1x2 bitmap: red on top, blue at the bottom.
cg::BitmapPtr redOverBlue() {
  std::vector<std::uint8_t> px = {0, 0, 255, 255, 255, 0, 0, 255};  // B,G,R,A rows
  return Bitmap::create(1, 2, 4, cg::BitmapDisplayAlpha, std::move(px));
}

TEST(BitmapContextTest, OriginIsBottomLeftAndImagesStayUpright) {
  auto ctx = cg::BitmapContext::create(2, 2, cg::BitmapDisplayAlpha);
  ASSERT_TRUE(ctx);
  ctx->fillRect(cg::RectMake(0, 0, 1, 1), 0, 1, 0, 1);
  auto img = ctx->makeImage();
  EXPECT_EQ(img->pixelAt(0, 1), (Bitmap::RGBA{0, 255, 0, 255}));  // bottom row in memory
  EXPECT_EQ(img->pixelAt(0, 0).a, 0);

  ctx->clear();
  ctx->drawImage(cg::RectMake(1, 0, 1, 2), redOverBlue());
  img = ctx->makeImage();
  EXPECT_EQ(img->pixelAt(1, 0), (Bitmap::RGBA{255, 0, 0, 255}));
  EXPECT_EQ(img->pixelAt(1, 1), (Bitmap::RGBA{0, 0, 255, 255}));
  EXPECT_EQ(img->pixelAt(0, 0).a, 0);
}

TEST(BitmapContextTest, DrawingOutsideIsClippedAndClearRectClears) {
  auto ctx = cg::BitmapContext::create(3, 3, cg::ImageAlphaLast);
  ASSERT_TRUE(ctx);
  ctx->fillRect(cg::RectMake(0, 0, 3, 3), 1, 1, 1, 1);
  // The image spans y from -1 to 1. Its lower, blue half falls off the canvas and the red half
  // lands on the bottom row, which is row 2 in memory.
  ctx->drawImage(cg::RectMake(2, -1, 1, 2), redOverBlue());  // half below the canvas
  ctx->drawImage(cg::RectMake(50, 50, 10, 10), redOverBlue());
  ctx->clearRect(cg::RectMake(0, 2, 1, 1));  // top-left
  auto img = ctx->makeImage();
  EXPECT_EQ(img->bitmapInfo(), cg::ImageAlphaLast);
  EXPECT_EQ(img->pixelAt(2, 2), (Bitmap::RGBA{255, 0, 0, 255}));  // the red half, bottom-right
  EXPECT_EQ(img->pixelAt(2, 1), (Bitmap::RGBA{255, 255, 255, 255}));
  EXPECT_EQ(img->pixelAt(0, 0).a, 0);
}

TEST(BitmapContextTest, TransformsApply) {
  auto ctx = cg::BitmapContext::create(4, 2, cg::BitmapDisplayOpaque);
  ASSERT_TRUE(ctx);
  // Moves the origin, so the rectangle drawn at x 0 fills column 2.
  ctx->translateCTM(2, 0);
  ctx->fillRect(cg::RectMake(0, 0, 1, 2), 1, 0, 0, 1);
  auto img = ctx->makeImage();
  EXPECT_EQ(img->pixelAt(2, 0), (Bitmap::RGBA{255, 0, 0, 255}));
  // Untouched pixels of a layout without alpha read as opaque black.
  EXPECT_EQ(img->pixelAt(0, 0), (Bitmap::RGBA{0, 0, 0, 255}));
  EXPECT_EQ(cg::BitmapContext::create(0, 2, cg::BitmapDisplayAlpha), nullptr);
}

}  // namespace
