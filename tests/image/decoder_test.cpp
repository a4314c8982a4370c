/*
 * Checks how image bytes are recognised, turned into bitmaps and handed out as frames, using small
 * files that the fixtures build in memory. Data enters the decoder in two ways: decoderWithData
 * takes a complete file and gives null if no frame can come of it, while updateData takes a
 * growing prefix and a flag that marks the last call. The order of updates matters, since the type
 * becomes fixed once enough bytes are there and a finalized decoder accepts nothing more.
 */
#include <gtest/gtest.h>

#include "image/TQImageDecoder.h"
#include "tests/platform/graphics/image_fixtures.h"

namespace {

using cg::Bitmap;

TEST(ImageDetectTypeTest, SniffsMagicBytes) {
  // Detection needs at least 16 bytes, as the two PNG prefixes of 15 and 16 bytes show. Short
  // signatures are padded so that they are judged by content and not turned away for length.
  auto pad = [](ns::Data d) {
    d.resize(16, 0);
    return d;
  };
  ns::Data png = fixtures::png(fixtures::Pixels::filled(1, 1, 0, 0, 0));
  // Several rows are near misses. A PNG start without the rest of its eight-byte signature is
  // unknown even with WEBP at offset 8, and a RIFF file counts as WebP only if that offset says
  // so. BM followed by JPEG-like bytes stays BMP.
  struct Case {
    ns::Data bytes;
    TQImageFormat format;
  } cases[] = {
      {ns::Data(png.begin(), png.begin() + 15), TQImageFormatUnknown},
      {ns::Data(png.begin(), png.begin() + 16), TQImageFormatPNG},
      {pad({0x89, 'P', 'N', 'G', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}), TQImageFormatUnknown},
      {pad({'B', 'M', 0xFF, 0xD8}), TQImageFormatBMP},
      {pad({'C', 'P'}), TQImageFormatBMP},
      {pad({0xFF, 0xD8, 0xFF, 0xE0}), TQImageFormatJPEG},
      {pad({0xFF, 0x4F, 0xFF, 0x51}), TQImageFormatJPEG2000},
      {pad({0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A}), TQImageFormatJPEG2000},
      {pad({0x49, 0x49, 0x2A, 0}), TQImageFormatTIFF},
      {pad({0x4D, 0x4D, 0, 0x2A}), TQImageFormatTIFF},
      {pad({0, 0, 1, 0}), TQImageFormatICO},
      {pad({0, 0, 2, 0}), TQImageFormatICO},
      {pad({'i', 'c', 'n', 's'}), TQImageFormatICNS},
      {pad({'G', 'I', 'F', '8', '9', 'a'}), TQImageFormatGIF},
      {pad({'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P'}), TQImageFormatWebP},
      {pad({'R', 'I', 'F', 'F', 1, 2, 3, 4, 'A', 'V', 'I', ' '}), TQImageFormatUnknown},
      {pad({1, 2, 3, 4}), TQImageFormatUnknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "first byte " << int(c.bytes[0]) << " size " << c.bytes.size());
    EXPECT_EQ(ImageDetectType(c.bytes), c.format);
  }
  EXPECT_EQ(ImageDetectType(nullptr, 0), TQImageFormatUnknown);
}

TEST(ImageCreateDecodedCopyTest, DrawsIntoTheDisplayLayoutOrCopiesBytes) {
  // Two pixels in one row of 8 bytes: red at alpha 128 and opaque green.
  std::vector<std::uint8_t> rgba = {255, 0, 0, 128, 0, 255, 0, 255};  // straight, alpha last
  auto straight = Bitmap::create(2, 1, 8, cg::ImageAlphaLast, std::move(rgba));
  auto decoded = ImageCreateDecodedCopy(straight, true);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->bitmapInfo(), cg::BitmapDisplayAlpha);
  // The display layout may round colours through premultiplied alpha, hence the margin of 2, while
  // alpha itself has to be exact.
  EXPECT_NEAR(decoded->pixelAt(0, 0).r, 255, 2);
  EXPECT_EQ(decoded->pixelAt(0, 0).a, 128);
  // The fourth byte is 0 but the layout says to skip it, so the pixel has to come out opaque and
  // not transparent.
  auto opaque = ImageCreateDecodedCopy(Bitmap::create(1, 1, 4, cg::ImageAlphaNoneSkipLast, {1, 2, 3, 0}), true);
  EXPECT_EQ(opaque->bitmapInfo(), cg::BitmapDisplayOpaque);
  EXPECT_EQ(opaque->pixelAt(0, 0), (Bitmap::RGBA{1, 2, 3, 255}));
  auto copy = ImageCreateDecodedCopy(straight, false);
  EXPECT_EQ(copy->bitmapInfo(), cg::ImageAlphaLast);
  // The plain copy keeps layout and content but owns separate storage, so the pointers differ
  // where the data is equal.
  EXPECT_NE(copy->bytes(), straight->bytes());
  EXPECT_EQ(copy->copyData(), straight->copyData());
  EXPECT_FALSE(ImageCreateDecodedCopy(nullptr, true));
}

TEST(TQImageDecoderTest, StillImagesGiveOneDecodedFrame) {
  auto px = fixtures::Pixels::filled(6, 4, 10, 20, 30);
  px.set(5, 3, 200, 100, 0);
  auto decoder = TQImageDecoder::decoderWithData(fixtures::png(px, false), 2);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->type(), TQImageFormatPNG);
  EXPECT_EQ(decoder->frameCount(), 1u);
  EXPECT_EQ(decoder->width(), 6u);
  EXPECT_EQ(decoder->height(), 4u);
  EXPECT_TRUE(decoder->isFinalized());
  auto frame = decoder->frameAtIndex(0, true);
  ASSERT_TRUE(frame && frame->image);
  EXPECT_TRUE(frame->image->decodedForDisplayFlag());
  EXPECT_DOUBLE_EQ(frame->image->scale(), 2);
  // The size is in points: 6 x 4 pixels at scale 2 give 3 x 2. The bitmap below keeps its full
  // pixel size, so pixel (5, 3) exists.
  EXPECT_EQ(frame->image->size(), (cg::Size{3, 2}));
  EXPECT_EQ(frame->image->CGImage()->pixelAt(5, 3), (Bitmap::RGBA{200, 100, 0, 255}));
  EXPECT_FALSE(decoder->frameAtIndex(1, true));
  EXPECT_TRUE(decoder->framePropertiesAtIndex(0));
  EXPECT_FALSE(decoder->framePropertiesAtIndex(1));

  auto raw = decoder->frameAtIndex(0, false);
  EXPECT_FALSE(raw->image->decodedForDisplayFlag());

  EXPECT_FALSE(TQImageDecoder::decoderWithData({}, 1));
  // A hundred bytes are long enough to be judged, but 0x42 repeated starts with BB and not BM, so
  // no type matches.
  EXPECT_FALSE(TQImageDecoder::decoderWithData(ns::Data(100, 0x42), 1));
  // A scale that is not usable falls back to 1.
  EXPECT_DOUBLE_EQ(TQImageDecoder(-3).scale(), 1);
}

TEST(TQImageDecoderTest, GifFramesDurationsAndLoopCount) {
  // The last number of each frame is its delay in hundredths of a second, so 4 reads back as 0.04
  // and 25 as 0.25.
  std::vector<fixtures::GifFrameSpec> frames = {fixtures::solidGifFrame(0, 0, 3, 3, 0, 4),
                                                fixtures::solidGifFrame(1, 1, 1, 1, 1, 25),
                                                fixtures::solidGifFrame(0, 0, 1, 1, 2, 7)};
  auto decoder = TQImageDecoder::decoderWithData(fixtures::gif(3, 3, frames, 5), 1);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->frameCount(), 3u);
  EXPECT_EQ(decoder->loopCount(), 5u);
  EXPECT_DOUBLE_EQ(decoder->frameDurationAtIndex(0), 0.04);
  EXPECT_DOUBLE_EQ(decoder->frameDurationAtIndex(1), 0.25);
  // An index past the last frame has duration 0 instead of failing.
  EXPECT_DOUBLE_EQ(decoder->frameDurationAtIndex(9), 0);
  auto f2 = decoder->frameAtIndex(2, true);
  ASSERT_TRUE(f2);
  // Frame 2 covers just the top left pixel. The rest must show what earlier frames left there:
  // green from frame 1 in the middle and red from frame 0 in the corner, so a frame is composed on
  // its predecessors even when asked for first.
  EXPECT_EQ(f2->image->CGImage()->pixelAt(0, 0), (Bitmap::RGBA{0, 0, 255, 255}));
  EXPECT_EQ(f2->image->CGImage()->pixelAt(1, 1), (Bitmap::RGBA{0, 255, 0, 255}));
  EXPECT_EQ(f2->image->CGImage()->pixelAt(2, 2), (Bitmap::RGBA{255, 0, 0, 255}));

  auto endless = TQImageDecoder::decoderWithData(fixtures::gif(3, 3, frames), 1);
  EXPECT_EQ(endless->loopCount(), 0u);
}

TEST(TQImageDecoderTest, ExifOrientationMapsToImageOrientation) {
  using O = ui::ImageOrientation;
  // Indexed by the EXIF value itself, which runs from 1 to 8. Entry 0 is a filler that the loop
  // does not reach.
  const O expected[9] = {O::Up, O::Up, O::UpMirrored, O::Down, O::DownMirrored, O::LeftMirrored, O::Right,
                         O::RightMirrored, O::Left};
  ns::Data jpeg = fixtures::jpeg(fixtures::Pixels::filled(4, 2, 90, 90, 90));
  for (int exif = 1; exif <= 8; ++exif) {
    auto decoder = TQImageDecoder::decoderWithData(fixtures::withExifOrientation(jpeg, exif), 1);
    ASSERT_TRUE(decoder);
    auto frame = decoder->frameAtIndex(0, true);
    EXPECT_EQ(frame->image->imageOrientation(), expected[exif]) << exif;
    // Values 5 to 8 include a quarter turn, so the 4 x 2 image reports a size of 2 x 4.
    bool turned = exif >= 5;
    EXPECT_EQ(frame->image->size(), turned ? (cg::Size{2, 4}) : (cg::Size{4, 2})) << exif;
  }
}

TEST(TQImageDecoderTest, IncrementalUpdatesAndRefusals) {
  std::vector<fixtures::GifFrameSpec> frames = {fixtures::solidGifFrame(0, 0, 8, 8, 0),
                                                fixtures::solidGifFrame(0, 0, 8, 8, 1)};
  ns::Data gif = fixtures::gif(8, 8, frames);
  TQImageDecoder decoder(1);
  // Too few bytes to tell the type is not an error: the update is accepted and the decoder waits
  // for more.
  EXPECT_TRUE(decoder.updateData(ns::Data(gif.begin(), gif.begin() + 10), false));
  EXPECT_EQ(decoder.type(), TQImageFormatUnknown);  // not fixed until more than 16 bytes
  EXPECT_TRUE(decoder.updateData(ns::Data(gif.begin(), gif.end() - 3), false));
  EXPECT_EQ(decoder.type(), TQImageFormatGIF);
  EXPECT_EQ(decoder.frameCount(), 1u);  // only the first frame before the data is complete
  EXPECT_TRUE(decoder.frameAtIndex(0, true));
  // Each update hands over the data from its beginning, so one shorter than the last cannot be a
  // continuation and is refused.
  EXPECT_FALSE(decoder.updateData(ns::Data(gif.begin(), gif.begin() + 20), false));  // shorter
  EXPECT_TRUE(decoder.updateData(gif, true));
  EXPECT_EQ(decoder.frameCount(), 2u);
  EXPECT_FALSE(decoder.updateData(gif, true));  // finalized

  ns::Data png = fixtures::png(fixtures::Pixels::filled(8, 8, 1, 2, 3));
  TQImageDecoder changing(1);
  EXPECT_TRUE(changing.updateData(ns::Data(png.begin(), png.begin() + 30), false));
  ns::Data asGif = fixtures::gif(8, 8, frames);
  // Padded to at least 40 bytes, more than the 30 given before. The refusal below is then due to
  // the changed type and not to shorter data.
  asGif.resize(std::max(asGif.size(), std::size_t(40)));
  EXPECT_FALSE(changing.updateData(asGif, false));
  EXPECT_EQ(changing.type(), TQImageFormatPNG);
}

TEST(TQImageDecoderTest, WebPIsRecognisedButGivesNoFrames) {
  ns::Data webp = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' ', 1, 2, 3, 4};
  TQImageDecoder decoder(1);
  EXPECT_TRUE(decoder.updateData(webp, true));
  EXPECT_EQ(decoder.type(), TQImageFormatWebP);
  EXPECT_EQ(decoder.frameCount(), 0u);
  // The same bytes that updateData accepts give no decoder here, because there is no frame to
  // offer.
  EXPECT_FALSE(TQImageDecoder::decoderWithData(webp, 1));
}

}  // namespace
