#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "image/TQImageDecoder.h"
#include "image/TQPNGInfo.h"
#include "platform/graphics/ImageReaders.h"
#include "platform/graphics/ImageSource.h"
#include "tests/image/decoder_apng_builder.h"

namespace {

using cg::Bitmap;
using fixtures::Pixels;

const Bitmap::RGBA kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kWhite{255, 255, 255, 255}, kClear{0, 0, 0, 0},
    kBlue{0, 0, 255, 255};

// Six frames on a 4x4 canvas exercising every dispose and blend combination (see the expectations below).
std::vector<apng::FrameSpec> sixFrames() {
  Pixels lone = Pixels::filled(4, 4, 0, 0, 0, 0);
  lone.set(1, 1, 0, 255, 0);
  return {
      {Pixels::filled(4, 4, 255, 0, 0), 0, 0, 1, 10, 0, 0},       // 0: red, stands alone
      {Pixels::filled(2, 2, 0, 255, 0), 0, 0, 1, 10, 2, 1},       // 1: green top-left, over, previous
      {Pixels::filled(2, 2, 0, 0, 255, 128), 2, 2, 1, 10, 1, 1},  // 2: half blue bottom-right, over, background
      {Pixels::filled(1, 1, 255, 255, 255), 3, 0, 1, 10, 0, 0},   // 3: white pixel, replaces
      {lone, 0, 0, 1, 10, 0, 0},                                  // 4: full size, replaces: stands alone
      {Pixels::filled(2, 2, 0, 0, 255), 2, 0, 1, 10, 0, 1},       // 5: blue top-right, over
  };
}

std::vector<std::vector<std::uint8_t>> sequentialFrames(TQImageDecoder& d) {
  std::vector<std::vector<std::uint8_t>> out;
  for (std::uint64_t i = 0; i < d.frameCount(); ++i) {
    auto f = d.frameAtIndex(i, true);
    EXPECT_TRUE(f) << i;
    out.push_back(f ? f->image->CGImage()->copyData() : std::vector<std::uint8_t>{});
  }
  return out;
}

TEST(APNGDecoderTest, ComposesFramesByDisposeAndBlend) {
  auto decoder = TQImageDecoder::decoderWithData(apng::build(4, 4, sixFrames(), 7), 1);
  ASSERT_TRUE(decoder);
  ASSERT_EQ(decoder->frameCount(), 6u);
  EXPECT_EQ(decoder->loopCount(), 7u);
  std::vector<cg::BitmapPtr> f;
  for (std::uint64_t i = 0; i < 6; ++i) {
    auto frame = decoder->frameAtIndex(i, true);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->image->decodedForDisplayFlag());
    EXPECT_EQ(frame->width, 4u);  // extended to the canvas
    EXPECT_EQ(frame->offsetX + frame->offsetY, 0u);
    f.push_back(frame->image->CGImage());
  }
  EXPECT_EQ(f[0]->pixelAt(0, 0), kRed);
  EXPECT_EQ(f[1]->pixelAt(0, 0), kGreen);
  EXPECT_EQ(f[1]->pixelAt(3, 3), kRed);
  EXPECT_EQ(f[2]->pixelAt(0, 0), kRed);  // frame 1 restored the canvas
  auto mixed = f[2]->pixelAt(3, 3);
  EXPECT_NEAR(mixed.r, 127, 2);
  EXPECT_NEAR(mixed.b, 128, 2);
  EXPECT_EQ(mixed.a, 255);
  EXPECT_EQ(f[3]->pixelAt(3, 3), kClear);  // frame 2's rectangle was cleared
  EXPECT_EQ(f[3]->pixelAt(3, 0), kWhite);
  EXPECT_EQ(f[3]->pixelAt(0, 3), kRed);
  EXPECT_EQ(f[4]->pixelAt(1, 1), kGreen);
  EXPECT_EQ(f[4]->pixelAt(0, 0), kClear);
  EXPECT_EQ(f[5]->pixelAt(3, 0), kBlue);
  EXPECT_EQ(f[5]->pixelAt(1, 1), kGreen);
}

TEST(APNGDecoderTest, RandomAccessReplaysTheSameFramesAsSequentialReading) {
  ns::Data file = apng::build(4, 4, sixFrames());
  auto sequential = TQImageDecoder::decoderWithData(file, 1);
  auto expected = sequentialFrames(*sequential);
  auto random = TQImageDecoder::decoderWithData(file, 1);
  for (std::uint64_t i : {5, 2, 3, 0, 4, 1, 5, 3, 3, 2}) {
    auto frame = random->frameAtIndex(i, true);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->image->CGImage()->copyData(), expected[i]) << "frame " << i;
  }
}

TEST(APNGDecoderTest, FrameGeometryAndDurations) {
  auto frames = sixFrames();
  frames[0].delayNum = 0, frames[0].delayDen = 0;
  frames[1].delayNum = 1, frames[1].delayDen = 0;
  frames[2].delayNum = 3, frames[2].delayDen = 4;
  auto decoder = TQImageDecoder::decoderWithData(apng::build(4, 4, frames), 1);
  ASSERT_TRUE(decoder);
  EXPECT_DOUBLE_EQ(decoder->frameDurationAtIndex(0), 0);
  EXPECT_DOUBLE_EQ(decoder->frameDurationAtIndex(1), 0.01);
  EXPECT_DOUBLE_EQ(decoder->frameDurationAtIndex(2), 0.75);
  // Without display decoding the frame keeps its own rectangle, measured from the bottom-left.
  auto f1 = decoder->frameAtIndex(1, false);
  EXPECT_EQ(f1->width, 2u);
  EXPECT_EQ(f1->offsetY, 2u);  // y offset 0, height 2, canvas 4
  EXPECT_EQ(f1->dispose, TQImageDisposePrevious);
  EXPECT_EQ(f1->blend, TQImageBlendOver);
  auto f5 = decoder->frameAtIndex(5, false);
  EXPECT_EQ(f5->offsetX, 2u);
  EXPECT_EQ(f5->offsetY, 2u);
}

TEST(APNGDecoderTest, BadAnimationDataFallsBackToTheStillImage) {
  auto base = [] { return apng::chunks(4, 4, {{Pixels::filled(4, 4, 255, 0, 0)}, {Pixels::filled(2, 2, 0, 255, 0)}}); };
  auto findType = [](std::vector<apng::Chunk>& c, const std::string& type, int nth = 0) -> apng::Chunk& {
    for (auto& ch : c)
      if (ch.type == type && nth-- == 0) return ch;
    throw std::runtime_error("no chunk " + type);
  };
  struct Case {
    const char* name;
    std::function<void(std::vector<apng::Chunk>&)> edit;
  } cases[] = {
      {"acTL counts three frames", [&](auto& c) { findType(c, "acTL").data[3] = 3; }},
      {"fcTL of length 25", [&](auto& c) { findType(c, "fcTL", 1).data.pop_back(); }},
      {"sequence gap", [&](auto& c) { findType(c, "fdAT").data[3] = 9; }},
      {"frame outside the canvas", [&](auto& c) { findType(c, "fcTL", 1).data[15] = 3; }},
      {"frame of zero width", [&](auto& c) { findType(c, "fcTL", 1).data[7] = 0; }},
      {"two acTL", [&](auto& c) { c.insert(c.begin() + 1, findType(c, "acTL")); }},
      {"fdAT without fcTL", [&](auto& c) { std::swap(findType(c, "fcTL", 1), findType(c, "fdAT")); }},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto chunks = base();
    k.edit(chunks);
    auto decoder = TQImageDecoder::decoderWithData(apng::write(chunks), 1);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->frameCount(), 1u);
    EXPECT_TRUE(decoder->framePropertiesAtIndex(0));  // the still reading of the same data
    EXPECT_EQ(decoder->frameAtIndex(0, true)->image->CGImage()->pixelAt(3, 3), kRed);
  }
  // A lone frame that is the default image is just a PNG.
  auto single = TQImageDecoder::decoderWithData(apng::build(4, 4, {{Pixels::filled(4, 4, 255, 0, 0)}}), 1);
  EXPECT_EQ(single->frameCount(), 1u);
  EXPECT_TRUE(single->imageProperties());
}

TEST(APNGDecoderTest, HiddenDefaultImageIsNotAFrame) {
  Pixels hidden = Pixels::filled(4, 4, 255, 255, 255);
  auto file = apng::write(apng::chunks(4, 4, {{Pixels::filled(4, 4, 0, 0, 255)}}, 0, false, &hidden));
  auto decoder = TQImageDecoder::decoderWithData(file, 1);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->frameCount(), 1u);
  EXPECT_EQ(decoder->frameAtIndex(0, true)->image->CGImage()->pixelAt(0, 0), kBlue);
}

TEST(TQPNGInfoTest, RebuiltFramesArePlainPngFilesOfTheFrameSize) {
  ns::Data file = apng::build(4, 4, sixFrames());
  auto info = TQPNGInfo::create(file.data(), file.size());
  ASSERT_TRUE(info);
  ASSERT_EQ(info->frames.size(), 6u);
  EXPECT_TRUE(info->firstFrameIsDefaultImage);
  for (std::size_t i = 0; i < 6; ++i) {
    ns::Data frame = info->rebuildFrame(file.data(), file.size(), i);
    auto src = imageio::ImageSource::createWithData(frame);  // libpng checks every CRC
    ASSERT_TRUE(src);
    auto props = src->propertiesAtIndex(0);
    ASSERT_TRUE(props);
    EXPECT_EQ(props->pixelWidth, info->frames[i].width);
    auto img = src->createImageAtIndex(0);
    ASSERT_TRUE(img) << i;
    bool complete = false;
    EXPECT_TRUE(imageio::detail::decodePng(frame.data(), frame.size(), &complete));
    EXPECT_TRUE(complete) << i;
  }
  EXPECT_TRUE(info->rebuildFrame(file.data(), file.size(), 6).empty());
}

TEST(TQPNGInfoTest, ChunkBoundsAreCheckedWithoutOverflow) {
  ns::Data file = apng::build(4, 4, sixFrames());
  // A chunk length near 2^32 must not wrap the bounds check.
  ns::Data huge = file;
  std::size_t acTL = 8 + 25;  // after the signature and IHDR
  huge[acTL] = 0xFF, huge[acTL + 1] = 0xFF, huge[acTL + 2] = 0xFF, huge[acTL + 3] = 0xF0;
  EXPECT_FALSE(TQPNGInfo::create(huge.data(), huge.size()));
  EXPECT_FALSE(TQPNGInfo::create(file.data(), 31));
  ns::Data cut(file.begin(), file.end() - 20);
  EXPECT_FALSE(TQPNGInfo::create(cut.data(), cut.size()));

  auto saved = cg::maxImagePixels();
  cg::setMaxImagePixels(10);
  EXPECT_FALSE(TQImageDecoder::decoderWithData(file, 1));
  cg::setMaxImagePixels(saved);
}

}  // namespace
