/*
 * Checks image decoding and encoding against pictures built in memory, so the expected pixels are
 * known in advance. Bytes from the fixtures or written by hand go into an ImageSource, whole or as
 * growing prefixes, and the tests compare its status, count, properties and pixels. The encoding
 * test feeds what ImageDestination wrote back through ImageSource. Pixel coordinates count from
 * the top-left corner. One test lowers the pixel cap shared by the program and must put it back
 * for the tests after it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/graphics/ImageDestination.h"
#include "platform/graphics/ImageSource.h"
#include "tests/platform/graphics/image_fixtures.h"

namespace {

using cg::Bitmap;
using imageio::ImageSource;

// Gives each corner its own colour, so a flipped or shifted decode shows up: red top-left, green
// top-right, blue bottom-left, white at alpha 128 bottom-right. For 4x4 the split is at 2, so
// columns 0 and 1 are left, 2 and 3 right.
fixtures::Pixels quadrants(int w, int h) {
  auto px = fixtures::Pixels::filled(w, h, 0, 0, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool right = x >= w / 2, bottom = y >= h / 2;
      if (!right && !bottom) px.set(x, y, 255, 0, 0);
      if (right && !bottom) px.set(x, y, 0, 255, 0);
      if (!right && bottom) px.set(x, y, 0, 0, 255);
      if (right && bottom) px.set(x, y, 255, 255, 255, 128);
    }
  return px;
}

void expectNear(Bitmap::RGBA got, Bitmap::RGBA want, int tol) {
  EXPECT_NEAR(got.r, want.r, tol);
  EXPECT_NEAR(got.g, want.g, tol);
  EXPECT_NEAR(got.b, want.b, tol);
  EXPECT_NEAR(got.a, want.a, tol);
}

// An empty string stands for an unknown type. RIFF is a container shared by several formats, so
// the WAVE row must be refused on bytes 8 to 11 although its first eight bytes equal those of the
// WebP row.
TEST(ImageSourceTest, DetectsTypesByLeadingBytes) {
  struct Case {
    ns::Data bytes;
    std::string type;
  } cases[] = {
      {{0x89, 'P', 'N', 'G', 13, 10, 26, 10}, imageio::kTypePNG},
      {{0xFF, 0xD8, 0xFF, 0xE0}, imageio::kTypeJPEG},
      {{'G', 'I', 'F', '8', '9', 'a'}, imageio::kTypeGIF},
      {{'B', 'M', 0, 0}, imageio::kTypeBMP},
      {{0, 0, 1, 0}, imageio::kTypeICO},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}, imageio::kTypeWebP},
      {{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, ""},
      {{1, 2, 3}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(imageio::typeOfData(c.bytes.data(), c.bytes.size()), c.type);
}

TEST(ImageSourceTest, PngDecodesExactPixelsWithAndWithoutAlpha) {
  auto px = quadrants(4, 4);
  for (bool interlace : {false, true}) {
    auto src = ImageSource::createWithData(fixtures::png(px, true, interlace));
    ASSERT_EQ(src->count(), 1u);
    EXPECT_EQ(src->status(), imageio::SourceStatus::Complete);
    auto img = src->createImageAtIndex(0);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->bitmapInfo(), cg::BitmapDisplayAlpha);
    EXPECT_EQ(img->pixelAt(0, 0), (Bitmap::RGBA{255, 0, 0, 255}));
    EXPECT_EQ(img->pixelAt(3, 0), (Bitmap::RGBA{0, 255, 0, 255}));
    EXPECT_EQ(img->pixelAt(0, 3), (Bitmap::RGBA{0, 0, 255, 255}));
    expectNear(img->pixelAt(3, 3), {255, 255, 255, 128}, 1);
    auto props = src->propertiesAtIndex(0);
    EXPECT_EQ(props->pixelWidth, 4u);
    EXPECT_EQ(props->pngInterlaceType, interlace ? 1 : 0);
    EXPECT_TRUE(props->hasAlpha);
  }
  // Written without alpha, the bottom-right pixel loses its 128 and comes back as 255.
  auto opaque = ImageSource::createWithData(fixtures::png(quadrants(4, 4), false))->createImageAtIndex(0);
  EXPECT_EQ(opaque->bitmapInfo(), cg::BitmapDisplayOpaque);
  EXPECT_EQ(opaque->pixelAt(3, 3), (Bitmap::RGBA{255, 255, 255, 255}));
}

TEST(ImageSourceTest, IncrementalPngShowsArrivedRowsAndLeavesTheRestTransparent) {
  auto px = fixtures::Pixels::filled(64, 64, 10, 200, 30);
  // Colours vary with position, so the last pixel has a known value of its own: 63 * 4 = 252 for
  // red and green, 63 ^ 63 = 0 for blue. A flat picture would compress far better and leave little
  // row data to cut through.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) px.set(x, y, std::uint8_t(x * 4), std::uint8_t(y * 4), std::uint8_t(x ^ y));
  ns::Data whole = fixtures::png(px, false);
  auto src = ImageSource::createIncremental();
  // Twenty bytes end inside the PNG header chunk: 8 of signature, 4 of length, 4 of chunk name, 4
  // of width. The height is still to come, so no image is counted.
  src->updateData(ns::Data(whole.begin(), whole.begin() + 20), false);
  EXPECT_EQ(src->count(), 0u);
  // updateData takes everything received so far, not just the new bytes, so this prefix starts
  // again at the beginning of the file.
  src->updateData(ns::Data(whole.begin(), whole.begin() + long(whole.size() / 2)), false);
  EXPECT_EQ(src->status(), imageio::SourceStatus::Incomplete);
  auto partial = src->createImageAtIndex(0);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->width(), 64u);
  EXPECT_EQ(partial->height(), 64u);
  EXPECT_EQ(partial->pixelAt(0, 0).a, 255);
  EXPECT_EQ(partial->pixelAt(63, 63).a, 0);
  src->updateData(whole, true);
  auto full = src->createImageAtIndex(0);
  EXPECT_EQ(full->pixelAt(63, 63), (Bitmap::RGBA{252, 252, 0, 255}));
}

TEST(ImageSourceTest, JpegDecodesColoursAndOrientation) {
  // The sample points lie well inside the quadrants, away from the colour borders at 8, where
  // lossy compression may blend neighbours.
  auto src = ImageSource::createWithData(fixtures::jpeg(quadrants(16, 16), 100));
  auto img = src->createImageAtIndex(0);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->bitmapInfo(), cg::BitmapDisplayOpaque);
  expectNear(img->pixelAt(2, 2), {255, 0, 0, 255}, 8);
  expectNear(img->pixelAt(13, 2), {0, 255, 0, 255}, 8);
  expectNear(img->pixelAt(2, 13), {0, 0, 255, 255}, 8);
  EXPECT_FALSE(src->propertiesAtIndex(0)->orientation);
  EXPECT_EQ(src->propertiesAtIndex(0)->jfifIsProgressive, false);
  EXPECT_EQ(src->propertiesAtIndex(0)->colorModel, imageio::kColorModelRGB);

  // CMYK comes out as RGB pixels, and the properties say what the file held.
  auto cmyk = ImageSource::createWithData(fixtures::cmykJpeg(4, 4, 255, 0, 0, 250));
  ASSERT_TRUE(cmyk->createImageAtIndex(0));
  // The expected red fits channel times K over 255: 255 * 250 / 255 = 250, while the two zero
  // channels stay 0.
  expectNear(cmyk->createImageAtIndex(0)->pixelAt(1, 1), {250, 0, 0, 255}, 4);
  EXPECT_EQ(cmyk->propertiesAtIndex(0)->colorModel, imageio::kColorModelCMYK);

  // EXIF defines orientations 1 to 8. The value is checked as a property and the image must
  // decode; whether the pixels are turned is not checked here.
  for (int o = 1; o <= 8; ++o) {
    auto s = ImageSource::createWithData(fixtures::withExifOrientation(fixtures::jpeg(quadrants(8, 8)), o));
    EXPECT_EQ(s->propertiesAtIndex(0)->orientation, o);
    EXPECT_TRUE(s->createImageAtIndex(0));
  }
}

TEST(ImageSourceTest, TruncatedJpegGivesFullSizePartialImage) {
  // The picture is tall so that, in the sequential file, 60 percent of the bytes ends well above
  // the last row. The uneven blue channel keeps the data spread down the picture.
  auto px = fixtures::Pixels::filled(64, 256, 0, 0, 0);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 64; ++x) px.set(x, y, std::uint8_t(x * 3), std::uint8_t(y), std::uint8_t((x * y) & 255));
  for (bool progressive : {true, false}) {
    SCOPED_TRACE(progressive ? "progressive" : "sequential");
    ns::Data whole = fixtures::jpeg(px, 90, progressive);
    ns::Data cut(whole.begin(), whole.begin() + long(whole.size() * 6 / 10));
    auto src = ImageSource::createIncremental();
    src->updateData(cut, false);
    EXPECT_EQ(src->propertiesAtIndex(0)->jfifIsProgressive, progressive);
    auto img = src->createImageAtIndex(0);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), 64u);
    EXPECT_EQ(img->height(), 256u);
    EXPECT_EQ(img->pixelAt(0, 0).a, 255);
    // Progressive scans cover the whole picture; sequential data stops part-way down.
    EXPECT_EQ(img->pixelAt(63, 255).a, progressive ? 255 : 0);
    // A file cut for good decodes the same way.
    EXPECT_TRUE(ImageSource::createWithData(cut)->createImageAtIndex(0));
  }
}

TEST(ImageSourceTest, GifFramesAreCompositedWithDisposalDelaysAndLoopCount) {
  // Frame 0 fills 4x4 red; frame 1 draws green at (2,2) 2x2 and is restored to previous; frame 2 draws
  // blue at (0,0) 2x2 with background disposal; frame 3 is a white 1x1 at (3,0).
  std::vector<fixtures::GifFrameSpec> frames = {
      fixtures::solidGifFrame(0, 0, 4, 4, 0, 10), fixtures::solidGifFrame(2, 2, 2, 2, 1, 5, DISPOSE_PREVIOUS),
      fixtures::solidGifFrame(0, 0, 2, 2, 2, 1, DISPOSE_BACKGROUND), fixtures::solidGifFrame(3, 0, 1, 1, 3, 0)};
  auto src = ImageSource::createWithData(fixtures::gif(4, 4, frames, 3));
  ASSERT_EQ(src->count(), 4u);
  EXPECT_EQ(src->properties().gifLoopCount, 3);
  // Delays are given in hundredths of a second, so 5 reads back as 0.05. A delay of 0 stays 0 in
  // the unclamped property, while gifDelayTime raises it to 0.1.
  EXPECT_DOUBLE_EQ(*src->propertiesAtIndex(1)->gifUnclampedDelayTime, 0.05);
  EXPECT_DOUBLE_EQ(*src->propertiesAtIndex(3)->gifUnclampedDelayTime, 0.0);
  EXPECT_DOUBLE_EQ(*src->propertiesAtIndex(3)->gifDelayTime, 0.1);

  // The sample points tell the disposal rules apart: (0,0) lies under frames 0 and 2, (3,3) under
  // 0 and 1, (3,0) under 0 and 3. A failing ASSERT leaves just this lambda, so the remaining
  // frames are still checked.
  auto check = [&](std::size_t i, Bitmap::RGBA at00, Bitmap::RGBA at33, Bitmap::RGBA at30) {
    SCOPED_TRACE(i);
    auto img = src->createImageAtIndex(i, false);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), 4u);
    EXPECT_EQ(img->pixelAt(0, 0), at00);
    EXPECT_EQ(img->pixelAt(3, 3), at33);
    EXPECT_EQ(img->pixelAt(3, 0), at30);
  };
  const Bitmap::RGBA red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 255},
      clear{0, 0, 0, 0};
  // In order, then out of order: random access must give the same pictures.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::size_t> order = round == 0 ? std::vector<std::size_t>{0, 1, 2, 3} : std::vector<std::size_t>{3, 1, 0, 2};
    for (std::size_t i : order) {
      if (i == 0) check(0, red, red, red);
      if (i == 1) check(1, red, green, red);
      // Frame 1 has been undone by now, so (3,3) is red again and not green.
      if (i == 2) check(2, blue, red, red);
      // Disposing of frame 2 cleared its area to transparent, so (0,0) shows neither its blue nor
      // the red that lay beneath it.
      if (i == 3) check(3, clear, red, white);
    }
  }
  auto noLoop = ImageSource::createWithData(fixtures::gif(2, 2, {fixtures::solidGifFrame(0, 0, 2, 2, 0)}));
  EXPECT_FALSE(noLoop->properties().gifLoopCount);
}

// Frame 1 covers 1 to 5 in both directions on a 2x2 screen, so just its pixel at (1,1) lands
// inside. The red at (0,0) shows that the frame was cut and not moved to fit.
TEST(ImageSourceTest, GifFrameOutsideTheScreenIsClipped) {
  auto src = ImageSource::createWithData(
      fixtures::gif(2, 2, {fixtures::solidGifFrame(0, 0, 2, 2, 0), fixtures::solidGifFrame(1, 1, 5, 5, 1)}));
  auto img = src->createImageAtIndex(1);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelAt(1, 1), (Bitmap::RGBA{0, 255, 0, 255}));
  EXPECT_EQ(img->pixelAt(0, 0), (Bitmap::RGBA{255, 0, 0, 255}));
}

// Builds a 24-bit BMP by hand: a 14-byte file header, a 40-byte info header, then rows padded to a
// multiple of 4 bytes. For w = 3 the 9 colour bytes grow to a stride of 12, so a 3x2 file has 54 +
// 24 = 78 bytes. Fields left at zero include the compression, where 0 means uncompressed.
ns::Data bmp24(int w, int h) {
  int stride = (w * 3 + 3) / 4 * 4;
  std::uint32_t size = std::uint32_t(54 + stride * h);
  ns::Data d(size, 0);
  // BMP numbers are little-endian, so the lowest byte goes first.
  auto put32 = [&](std::size_t o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[o + std::size_t(i)] = std::uint8_t(v >> (8 * i));
  };
  d[0] = 'B', d[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, std::uint32_t(w));
  put32(22, std::uint32_t(h));
  d[26] = 1, d[28] = 24;
  // Bottom-up: the first stored row is the bottom one; make it blue, the rest red.
  for (int row = 0; row < h; ++row)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &d[std::size_t(54 + row * stride + x * 3)];
      // Pixels are stored as blue, green, red, so index 0 is blue and index 2 is red.
      if (row == 0) p[0] = 255; else p[2] = 255;
    }
  return d;
}

TEST(ImageSourceTest, BmpAndIcoDecode) {
  auto bmp = ImageSource::createWithData(bmp24(3, 2));
  auto img = bmp->createImageAtIndex(0);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->pixelAt(0, 0), (Bitmap::RGBA{255, 0, 0, 255}));
  EXPECT_EQ(img->pixelAt(2, 1), (Bitmap::RGBA{0, 0, 255, 255}));

  // An icon with a 24-bit entry (AND mask making its top-left transparent) and a PNG entry.
  ns::Data small = bmp24(2, 2);
  // An icon stores its bitmap without the 14-byte file header, which moves the height field from
  // 22 to 8. That height counts colour rows and mask rows together: 2 + 2 = 4.
  ns::Data dib(small.begin() + 14, small.end());
  dib[8] = 4;                                  // doubled height
  // The mask has one bit per pixel, with rows padded to 4 bytes; 0x80 sets the leftmost pixel of
  // its row.
  ns::Data mask = {0, 0, 0, 0, 0x80, 0, 0, 0};  // bottom-up: second stored row is the top
  dib.insert(dib.end(), mask.begin(), mask.end());
  ns::Data png = fixtures::png(fixtures::Pixels::filled(3, 3, 0, 255, 0));
  ns::Data ico = {0, 0, 1, 0, 2, 0};
  // Appends one 16-byte directory entry. Both entries must be written before the image data,
  // because their offsets count from the start of the file and assume a complete directory.
  auto entry = [&](std::uint8_t w, std::size_t size, std::size_t offset) {
    ns::Data e = {w, w, 0, 0, 1, 0, 32, 0};
    for (int i = 0; i < 4; ++i) e.push_back(std::uint8_t(size >> (8 * i)));
    for (int i = 0; i < 4; ++i) e.push_back(std::uint8_t(offset >> (8 * i)));
    ico.insert(ico.end(), e.begin(), e.end());
  };
  // The 6-byte header and two 16-byte entries put the first image at 38. The bitmap takes 40 + 16
  // + 8 = 64 bytes, so the PNG starts at 102.
  entry(2, dib.size(), 6 + 32);
  entry(3, png.size(), 6 + 32 + dib.size());
  ico.insert(ico.end(), dib.begin(), dib.end());
  ico.insert(ico.end(), png.begin(), png.end());
  auto src = ImageSource::createWithData(ico);
  ASSERT_EQ(src->count(), 2u);
  auto first = src->createImageAtIndex(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pixelAt(0, 0).a, 0);
  EXPECT_EQ(first->pixelAt(1, 0), (Bitmap::RGBA{255, 0, 0, 255}));
  EXPECT_EQ(first->pixelAt(0, 1), (Bitmap::RGBA{0, 0, 255, 255}));
  EXPECT_EQ(src->createImageAtIndex(1)->pixelAt(2, 2), (Bitmap::RGBA{0, 255, 0, 255}));
  EXPECT_EQ(src->propertiesAtIndex(1)->pixelWidth, 3u);
}

TEST(ImageSourceTest, RefusesWebPGarbageAndImagesAboveThePixelCap) {
  ns::Data webp = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' ', 0, 0, 0, 0};
  auto w = ImageSource::createWithData(webp);
  // WebP is recognised but not decoded, so the type is reported while the count stays 0. Empty
  // input differs: it yields no source object at all.
  EXPECT_EQ(w->type(), imageio::kTypeWebP);
  EXPECT_EQ(w->count(), 0u);
  EXPECT_EQ(w->status(), imageio::SourceStatus::UnsupportedType);
  EXPECT_EQ(ImageSource::createWithData(ns::Data(40, 7))->status(), imageio::SourceStatus::UnsupportedType);
  EXPECT_EQ(ImageSource::createWithData({}), nullptr);

  ns::Data big = fixtures::png(fixtures::Pixels::filled(40, 40, 1, 2, 3));
  ns::Data bigJpeg = fixtures::jpeg(fixtures::Pixels::filled(40, 40, 1, 2, 3));
  ns::Data bigGif = fixtures::gif(40, 40, {fixtures::solidGifFrame(0, 0, 40, 40, 1)});
  // The 40x40 pictures have 1600 pixels, above the cap of 1000. The checks made under that cap use
  // EXPECT, which carries on after a failure; an ASSERT could return early and leave the low cap
  // in force for later tests.
  auto saved = cg::maxImagePixels();
  cg::setMaxImagePixels(1000);
  EXPECT_FALSE(ImageSource::createWithData(big)->createImageAtIndex(0));
  EXPECT_FALSE(ImageSource::createWithData(bigJpeg)->createImageAtIndex(0));
  EXPECT_FALSE(ImageSource::createWithData(bigGif)->createImageAtIndex(0));
  EXPECT_FALSE(ImageSource::createWithData(bmp24(40, 40))->createImageAtIndex(0));
  cg::setMaxImagePixels(saved);
  EXPECT_TRUE(ImageSource::createWithData(big)->createImageAtIndex(0));
}

TEST(ImageDestinationTest, EncodesPngJpegAndGifThatDecodeBack) {
  auto original = ImageSource::createWithData(fixtures::png(quadrants(8, 8)))->createImageAtIndex(0);
  ASSERT_TRUE(original);

  // The second argument is the number of images promised. As the end of this test shows, finalize
  // fails when none of them was added.
  auto png = imageio::ImageDestination::createWithData(imageio::kTypePNG, 1);
  png->addImage(original);
  ASSERT_TRUE(png->finalize());
  auto back = ImageSource::createWithData(png->data())->createImageAtIndex(0);
  for (auto [x, y] : {std::pair{0, 0}, {7, 0}, {0, 7}, {7, 7}}) expectNear(back->pixelAt(x, y), original->pixelAt(x, y), 1);

  // Encodes the same picture at quality q and returns the size in bytes. It uses EXPECT because
  // ASSERT needs a function that returns void.
  auto sizeAt = [&](double q) {
    auto jpeg = imageio::ImageDestination::createWithData(imageio::kTypeJPEG, 1);
    jpeg->addImage(original, {q, std::nullopt});
    EXPECT_TRUE(jpeg->finalize());
    EXPECT_TRUE(ImageSource::createWithData(jpeg->data())->createImageAtIndex(0));
    return jpeg->data().size();
  };
  EXPECT_GT(sizeAt(1.0), sizeAt(0.1));

  auto gif = imageio::ImageDestination::createWithData(imageio::kTypeGIF, 2);
  gif->setProperties({2});
  gif->addImage(original, {std::nullopt, 0.2});
  gif->addImage(original, {std::nullopt, 0.5});
  ASSERT_TRUE(gif->finalize());
  auto g = ImageSource::createWithData(gif->data());
  EXPECT_EQ(g->count(), 2u);
  EXPECT_EQ(g->properties().gifLoopCount, 2);
  EXPECT_DOUBLE_EQ(*g->propertiesAtIndex(1)->gifUnclampedDelayTime, 0.5);
  EXPECT_EQ(g->createImageAtIndex(0)->pixelAt(0, 0), (Bitmap::RGBA{255, 0, 0, 255}));

  EXPECT_FALSE(imageio::ImageDestination::createWithData(imageio::kTypeWebP, 1));
  EXPECT_FALSE(imageio::ImageDestination::createWithData(imageio::kTypePNG, 1)->finalize());
}

// Real files vary from machine to machine, so the decoded size is compared with the source's own
// properties and not with fixed numbers. An extension without a file is passed over, and the test
// counts as skipped if none of the three is found.
TEST(ImageSourceTest, InstalledImagesDecode) {
  int found = 0;
  for (const char* ext : {".png", ".jpg", ".gif"}) {
    std::string path = fixtures::installedImage(ext);
    if (path.empty()) {
      std::cout << "no installed " << ext << " file found; skipping it\n";
      continue;
    }
    ++found;
    SCOPED_TRACE(path);
    auto src = ImageSource::createWithURL(path);
    ASSERT_TRUE(src);
    ASSERT_GE(src->count(), 1u);
    auto props = src->propertiesAtIndex(0);
    auto img = src->createImageAtIndex(0);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->width(), props->pixelWidth);
    EXPECT_EQ(img->height(), props->pixelHeight);
  }
  if (found == 0) GTEST_SKIP() << "no images installed on this machine";
}

}  // namespace
