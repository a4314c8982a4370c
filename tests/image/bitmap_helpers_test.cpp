/*
 * Checks the bitmap helpers on small pictures built in memory: turning and mirroring, drawing
 * through an affine transform, export to a raw ARGB buffer and encoding with a quality. The
 * orientation test compares each output pixel with the source pixel that a hand-written coordinate
 * map names, while the others check sizes, row lengths, byte layouts and refusals. Each test
 * builds its own source, so they share no state, but the buffer test must hand the exported memory
 * back through the free callback.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "image/TQImageBitmapHelpers.h"

namespace {

using cg::Bitmap;
using O = ui::ImageOrientation;

// 2 wide, 3 tall; every pixel a different colour (straight RGBA, alpha last).
cg::BitmapPtr asymmetric() {
  std::vector<std::uint8_t> px;
  // Red comes from x and green from y, so a pixel names its own position: (1, 2) holds red 110 and
  // green 170. Rows are 2 x 4 = 8 bytes with no padding.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) px.insert(px.end(), {std::uint8_t(10 + x * 100), std::uint8_t(10 + y * 80), 77, 255});
  return Bitmap::create(2, 3, 8, cg::ImageAlphaLast, std::move(px));
}

TEST(ImageCreateCopyWithOrientationTest, GivesTheUprightPictureForEveryOrientation) {
  auto src = asymmetric();
  const int w = 2, h = 3;
  struct Case {
    O orientation;
    // True for the orientations that exchange the axes, where the 2 x 3 source comes out 3 wide
    // and 2 tall.
    bool swap;
    // Source pixel shown at (x, y) of the upright picture (top-left origin).
    std::function<std::pair<int, int>(int, int)> from;
  } cases[] = {
      {O::Down, false, [&](int x, int y) { return std::pair{w - 1 - x, h - 1 - y}; }},
      {O::Left, true, [&](int x, int y) { return std::pair{w - 1 - y, x}; }},
      {O::Right, true, [&](int x, int y) { return std::pair{y, h - 1 - x}; }},
      {O::UpMirrored, false, [&](int x, int y) { return std::pair{w - 1 - x, y}; }},
      {O::DownMirrored, false, [&](int x, int y) { return std::pair{x, h - 1 - y}; }},
      {O::LeftMirrored, true, [&](int x, int y) { return std::pair{y, x}; }},
      {O::RightMirrored, true, [&](int x, int y) { return std::pair{w - 1 - y, h - 1 - x}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.orientation));
    auto out = ImageCreateCopyWithOrientation(src, c.orientation, cg::BitmapDisplayAlpha);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width(), std::size_t(c.swap ? h : w));
    EXPECT_EQ(out->height(), std::size_t(c.swap ? w : h));
    EXPECT_EQ(out->bitmapInfo(), cg::BitmapDisplayAlpha);
    for (int y = 0; y < int(out->height()); ++y)
      for (int x = 0; x < int(out->width()); ++x) {
        // For Left, output (0, 0) maps to source (1, 0), red 110 and green 10, and output (2, 1)
        // maps to source (0, 2).
        auto [sx, sy] = c.from(x, y);
        EXPECT_EQ(out->pixelAt(std::size_t(x), std::size_t(y)), src->pixelAt(std::size_t(sx), std::size_t(sy)))
            << x << "," << y;
      }
  }
  // Up has nothing to turn, so the result must compare equal to the source handle.
  EXPECT_EQ(ImageCreateCopyWithOrientation(src, O::Up, cg::BitmapDisplayAlpha), src);
  EXPECT_FALSE(ImageCreateCopyWithOrientation(nullptr, O::Left, cg::BitmapDisplayAlpha));
}

TEST(ImageCreateAffineTransformCopyTest, SizesRowsAndLayouts) {
  std::vector<std::uint8_t> px(30 * 20 * 4, 200);
  auto src = Bitmap::create(30, 20, 120, cg::ImageAlphaLast, std::move(px));
  auto left = ImageCreateCopyWithOrientation(src, O::Left, cg::ImageAlphaFirst);
  ASSERT_TRUE(left);
  EXPECT_EQ(left->width(), 20u);
  EXPECT_EQ(left->height(), 30u);
  EXPECT_EQ(left->bitmapInfo(), cg::ImageAlphaFirst);  // answered without a further conversion
  EXPECT_EQ(left->bytesPerRow(), 96u);                 // 80 rounded up to 32

  auto ten = ImageCreateAffineTransformCopy(src, cg::AffineTransformIdentity, {10, 4}, cg::BitmapDisplayAlpha);
  ASSERT_TRUE(ten);
  // 10 pixels take 40 bytes, and the next multiple of 32 is 64.
  EXPECT_EQ(ten->bytesPerRow(), 64u);
  EXPECT_EQ(ten->bitmapInfo(), cg::BitmapDisplayAlpha);
  // Nothing of the source lands outside its translated place: uncovered pixels are transparent.
  auto moved = ImageCreateAffineTransformCopy(src, cg::AffineTransformMakeTranslation(25, 0), {30, 20},
                                              cg::ImageAlphaFirst);
  EXPECT_EQ(moved->pixelAt(0, 0).a, 0);
  // The source now starts at column 25, so columns 25 to 29 are covered and the last one shows
  // source column 4 with its alpha of 200.
  EXPECT_EQ(moved->pixelAt(29, 19).a, 200);
  // A zero width yields no bitmap, and neither does a null source.
  EXPECT_FALSE(ImageCreateAffineTransformCopy(src, cg::AffineTransformIdentity, {0, 4}, cg::BitmapDisplayAlpha));
  EXPECT_FALSE(ImageCreateAffineTransformCopy(nullptr, cg::AffineTransformIdentity, {4, 4}, cg::BitmapDisplayAlpha));
}

TEST(ImageCopyToARGB8888BufferTest, ConvertsOrRefuses) {
  auto src = asymmetric();
  TQImageBuffer buffer;
  ASSERT_TRUE(ImageCopyToARGB8888Buffer(src, &buffer, cg::ImageAlphaFirst | cg::ImageByteOrder32Big));
  EXPECT_EQ(buffer.width, 2u);
  EXPECT_EQ(buffer.height, 3u);
  const auto* p = static_cast<const std::uint8_t*>(buffer.data);
  EXPECT_EQ(p[0], 255);  // A, R, G, B
  EXPECT_EQ(p[1], 10);
  // The exported memory is the caller's to release, and p dangles from here on; a null pointer
  // must be accepted too.
  ImageBufferFreeCallback(nullptr, buffer.data, 0);
  ImageBufferFreeCallback(nullptr, nullptr, 0);
  for (cg::BitmapInfo bad : {cg::BitmapInfo(0), cg::BitmapInfo(7), cg::ImageAlphaFirst | cg::ImageByteOrder16Little})
    EXPECT_FALSE(ImageCopyToARGB8888Buffer(src, &buffer, bad)) << bad;
  EXPECT_FALSE(ImageCopyToARGB8888Buffer(nullptr, &buffer, cg::ImageAlphaFirst));
}

TEST(ImageEncodeWithQualityTest, TypesQualityClampAndRefusals) {
  std::pair<TQImageFormat, const char*> types[] = {
      {1, "public.jpeg"}, {2, "public.jpeg-2000"}, {3, "public.tiff"},      {4, "com.microsoft.bmp"},
      {5, "com.microsoft.ico"}, {6, "com.apple.icns"}, {7, "com.compuserve.gif"}, {8, "public.png"}};
  for (auto [format, type] : types) EXPECT_EQ(ImageTypeToUTType(format), type);
  for (TQImageFormat none : {0, 9, 10}) EXPECT_FALSE(ImageTypeToUTType(none));

  std::vector<std::uint8_t> px(16 * 16 * 4);
  // The bytes wrap modulo 256 (i = 37 gives 259, stored as 3), so JPEG gets uneven content on
  // which quality makes a difference.
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(i * 7);
  auto src = Bitmap::create(16, 16, 64, cg::BitmapDisplayOpaque, std::move(px));
  EXPECT_EQ(ImageEncodeWithQuality(src, TQImageFormatJPEG, 1.5), ImageEncodeWithQuality(src, TQImageFormatJPEG, 1));
  EXPECT_EQ(ImageEncodeWithQuality(src, TQImageFormatJPEG, -1), ImageEncodeWithQuality(src, TQImageFormatJPEG, 0));
  // Without this check the two clamp comparisons above would also pass if quality were ignored.
  EXPECT_NE(ImageEncodeWithQuality(src, TQImageFormatJPEG, 0), ImageEncodeWithQuality(src, TQImageFormatJPEG, 1));
  auto png = ImageEncodeWithQuality(src, TQImageFormatPNG, 0.5);
  ASSERT_TRUE(png);
  EXPECT_EQ(ImageDetectType(*png), TQImageFormatPNG);
  // WebP is refused here in step with ImageWebPAvailable answering false below.
  EXPECT_FALSE(ImageEncodeWithQuality(src, TQImageFormatWebP, 1));
  EXPECT_FALSE(ImageEncodeWithQuality(src, TQImageFormatOther, 1));
  EXPECT_FALSE(ImageEncodeWithQuality(nullptr, TQImageFormatPNG, 1));
  EXPECT_FALSE(ImageWebPAvailable());
}

}  // namespace
