#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "image/TQImage.h"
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

// What a viewer shows for each frame, composited here in straight RGBA (row 0 at the top) by the
// format's rules: "source" replaces the rectangle, "over" lays opaque pixels on top and lets
// transparent ones through, "background" clears the rectangle afterwards, "previous" puts the
// canvas back as it was before the frame, and frame 0's "previous" counts as "background".
std::vector<Pixels> referenceFrames(int width, int height,
                                    const std::vector<apng::FrameSpec>& frames) {
  Pixels canvas = Pixels::filled(width, height, 0, 0, 0, 0);
  std::vector<Pixels> out;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const apng::FrameSpec& f = frames[i];
    std::uint8_t dispose = f.dispose == 2 && i == 0 ? 1 : f.dispose;
    Pixels saved = canvas;
    for (int y = 0; y < f.pixels.height; ++y)
      for (int x = 0; x < f.pixels.width; ++x) {
        const std::uint8_t* p =
            &f.pixels.rgba[(std::size_t(y) * std::size_t(f.pixels.width) + std::size_t(x)) * 4];
        if (f.blend == 1 && p[3] == 0) continue;
        canvas.set(int(f.x) + x, int(f.y) + y, p[3] ? p[0] : 0, p[3] ? p[1] : 0, p[3] ? p[2] : 0,
                   p[3]);
      }
    out.push_back(canvas);
    if (dispose == 1) {
      for (int y = 0; y < f.pixels.height; ++y)
        for (int x = 0; x < f.pixels.width; ++x) canvas.set(int(f.x) + x, int(f.y) + y, 0, 0, 0, 0);
    } else if (dispose == 2) {
      canvas = saved;
    }
  }
  return out;
}

std::string mismatch(const cg::BitmapPtr& got, const Pixels& want) {
  if (!got || int(got->width()) != want.width || int(got->height()) != want.height)
    return "wrong size";
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x) {
      const std::uint8_t* p =
          &want.rgba[(std::size_t(y) * std::size_t(want.width) + std::size_t(x)) * 4];
      Bitmap::RGBA w{p[0], p[1], p[2], p[3]}, g = got->pixelAt(std::size_t(x), std::size_t(y));
      if (!(g == w))
        return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " +
               std::to_string(g.r) + "/" + std::to_string(g.g) + "/" + std::to_string(g.b) + "/" +
               std::to_string(g.a) + ", expected " + std::to_string(w.r) + "/" +
               std::to_string(w.g) + "/" + std::to_string(w.b) + "/" + std::to_string(w.a);
    }
  return "";
}

// Every dispose x blend on frame 0 and on a later full-canvas frame (36 animations), each frame
// asked in order, as the first request of a fresh decoder, in a scrambled order and backwards.
TEST(APNGDecoderTest, EveryDisposeAndBlendOnFullCanvasFramesMatchesTheReference) {
  // Opaque pixels with transparent holes, so "over" and "source" differ everywhere they meet.
  auto pattern = [](int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, int holeEvery) {
    Pixels p = Pixels::filled(w, h, r, g, b);
    for (int i = 0; i < w * h; ++i)
      if (i % holeEvery == 0) p.set(i % w, i / w, 0, 0, 0, 0);
    return p;
  };
  const char* disposeNames[] = {"none", "background", "previous"};
  const char* blendNames[] = {"source", "over"};
  for (std::uint8_t d0 = 0; d0 < 3; ++d0)
    for (std::uint8_t b0 = 0; b0 < 2; ++b0)
      for (std::uint8_t d2 = 0; d2 < 3; ++d2)
        for (std::uint8_t b2 = 0; b2 < 2; ++b2) {
          std::vector<apng::FrameSpec> frames = {
              {pattern(4, 4, 255, 0, 0, 3), 0, 0, 1, 10, d0, b0},        // full canvas
              {pattern(2, 2, 0, 255, 0, 4), 1, 1, 1, 10, 0, 1},          // small, over, kept
              {pattern(4, 4, 0, 0, 255, 2), 0, 0, 1, 10, d2, b2},        // full canvas
              {pattern(2, 2, 255, 255, 0, 3), 2, 0, 1, 10, 0, 1},        // small, over, kept
              {Pixels::filled(1, 4, 0, 255, 255), 0, 0, 1, 10, 1, 0},    // column, source, cleared
              {pattern(2, 2, 255, 0, 255, 2), 0, 2, 1, 10, 2, 1},        // small, over, previous
              {Pixels::filled(1, 1, 255, 255, 255), 3, 3, 1, 10, 0, 1},  // one pixel, over
          };
          SCOPED_TRACE(std::string("frame 0 ") + disposeNames[d0] + "/" + blendNames[b0] +
                       ", frame 2 " + disposeNames[d2] + "/" + blendNames[b2]);
          const ns::Data file = apng::build(4, 4, frames);
          const std::vector<Pixels> want = referenceFrames(4, 4, frames);
          const std::uint64_t n = frames.size();
          auto check = [&](TQImageDecoder& decoder, std::uint64_t i, const std::string& how) {
            auto frame = decoder.frameAtIndex(i, true);
            ASSERT_TRUE(frame && frame->image) << how << " frame " << i;
            EXPECT_EQ(mismatch(frame->image->CGImage(), want[i]), "") << how << " frame " << i;
          };
          auto decoder = TQImageDecoder::decoderWithData(file, 1);
          ASSERT_TRUE(decoder);
          ASSERT_EQ(decoder->frameCount(), n);
          for (int loop = 0; loop < 2; ++loop)  // the second pass starts over at frame 0
            for (std::uint64_t i = 0; i < n; ++i) check(*decoder, i, "in order");
          for (std::uint64_t i = 0; i < n; ++i) {
            auto fresh = TQImageDecoder::decoderWithData(file, 1);
            check(*fresh, i, "first request");
            if (i + 1 < n) check(*fresh, i + 1, "after a first request");
          }
          auto jumping = TQImageDecoder::decoderWithData(file, 1);
          for (std::uint64_t i : {3, 1, 2, 5, 6, 0, 4, 2, 3, 6, 5, 1, 0, 0})
            check(*jumping, i, "scrambled");
          for (std::uint64_t i = n; i-- > 0;) check(*jumping, i, "backwards");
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

// Tiny files whose frames would each become a full 8192 x 8192 bitmap: refused with the limits as
// they are out of the box, before any pixel is drawn; the same shapes on a smaller canvas decode.
TEST(DecoderBoundsTest, ManyTinyFramesOnAHugeCanvasAreRefusedWithTheDefaultLimits) {
  ASSERT_EQ(cg::maxImagePixels(), std::uint64_t(8192) * 8192);
  ASSERT_EQ(cg::maxDecodedImageBytes(), std::uint64_t(512) << 20);
  auto apngOf = [](std::uint32_t side) {
    std::vector<apng::FrameSpec> frames;
    for (std::uint32_t i = 0; i < 8; ++i)
      frames.push_back({Pixels::filled(1, 1, 255, 0, 0), i, i, 1, 10, 0, 1});
    return apng::build(side, side, frames);
  };
  auto gifOf = [](int side) {
    std::vector<fixtures::GifFrameSpec> frames;
    for (int i = 0; i < 8; ++i) frames.push_back(fixtures::solidGifFrame(i, i, 1, 1, 1));
    return fixtures::gif(side, side, frames, 0);
  };
  struct Case {
    const char* name;
    ns::Data hostile, fine;
  } cases[] = {{"APNG", apngOf(8192), apngOf(1024)}, {"GIF", gifOf(8192), gifOf(1024)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(c.hostile.size(), 2048u);
    auto decoder = std::make_shared<TQImageDecoder>(1);
    decoder->updateData(c.hostile, true);
    EXPECT_EQ(decoder->frameCount(), 0u);
    EXPECT_FALSE(decoder->frameAtIndex(0, true));
    EXPECT_FALSE(TQImageDecoder::decoderWithData(c.hostile, 1));
    EXPECT_FALSE(TQImage::imageWithData(c.hostile, 1));

    auto fine = TQImageDecoder::decoderWithData(c.fine, 1);
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->frameCount(), 8u);
    auto last = fine->frameAtIndex(7, true);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->image->CGImage()->pixelAt(7, 7).a, 255);
  }
  // The APNG reader says so through its update.
  auto decoder = std::make_shared<TQImageDecoder>(1);
  EXPECT_FALSE(decoder->updateData(apngOf(8192), true));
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
