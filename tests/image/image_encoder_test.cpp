/*
 * Drives the image encoder with still, animated and unusable input and judges the bytes it
 * returns, chiefly by reading them back. Pictures start as straight RGBA pixels, become images,
 * encoded bytes or files, and are queued on an encoder with a duration each before it encodes to
 * memory or to disk. The project's own decoder reads the result, and some tests add a reader that
 * shares no code with it: libpng, a Python script or the file command. No encoder is shared
 * between tests, and files live in a folder that lasts as long as the test that made it.
 */
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "image/TQImageDecoder.h"
#include "image/TQImageEncoder.h"
#include "image/TQPNGInfo.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "platform/graphics/ImageSource.h"
#include "tests/platform/graphics/image_fixtures.h"

namespace {

namespace fs = std::filesystem;
using fixtures::Pixels;
using RGBA = cg::Bitmap::RGBA;

// Wraps the pixels as an image of scale 1, so a size in points equals the size in pixels. Rows are
// packed at four bytes a pixel, and the alpha is straight: the colours are not multiplied by it.
ui::ImagePtr imageOf(const Pixels& px,
                     ui::ImageOrientation orientation = ui::ImageOrientation::Up) {
  // The pixels arrive const, so they are copied once here and the copy is then moved into the
  // bitmap.
  auto bytes = px.rgba;
  auto bitmap = cg::Bitmap::create(std::size_t(px.width), std::size_t(px.height),
                                   std::size_t(px.width) * 4, cg::ImageAlphaLast, std::move(bytes));
  return ui::Image::imageWithCGImage(bitmap, 1, orientation);
}

ui::ImagePtr solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                   std::uint8_t a = 255) {
  return imageOf(Pixels::filled(w, h, r, g, b, a));
}

// Owns a unique folder for as long as the object lives. Paths it hands out are dead once it is
// destroyed, so it has to outlive every reader of its files.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable, named buffer and
    // not a literal or a temporary.
    std::string tmpl = (fs::temp_directory_path() / "tqencoder-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    // Passing an error code selects the overload that reports file system failures through it
    // instead of throwing, which a destructor must not do.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string path(const std::string& name) const { return (fs::path(path_) / name).string(); }
  std::string write(const std::string& name, const ns::Data& bytes) const {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so a
    // decoder or another process can open the returned path at once. An existing file of that name
    // is replaced.
    std::ofstream(path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path(name);
  }

 private:
  std::string path_;
};

// Returns what the command prints to standard output. The exit status is dropped and a pipe that
// cannot be opened gives an empty string, so callers have to search for text that only a
// successful run prints.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  // fgets takes at most 255 characters a turn and leaves room for the terminator; longer lines
  // arrive in pieces and are joined by the append.
  std::array<char, 256> buf{};
  while (fgets(buf.data(), int(buf.size()), p)) out += buf.data();
  pclose(p);
  return out;
}

// An independent reader of animated PNG: checks every chunk's CRC and the animation sequence
// numbers.
constexpr const char* kApngCheck = R"PY(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'signature'
pos, seq, frames, actl, ihdr = 8, 0, 0, None, None
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    crc, = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])
    assert zlib.crc32(kind + body) & 0xffffffff == crc, 'crc of ' + kind.decode()
    if kind == b'IHDR': ihdr = struct.unpack('>IIBBBBB', body)
    if kind == b'acTL': actl = struct.unpack('>II', body)
    if kind in (b'fcTL', b'fdAT'):
        assert struct.unpack('>I', body[:4])[0] == seq, 'sequence'
        seq += 1
    if kind == b'fcTL':
        frames += 1
        w, h, x, y, num, den = struct.unpack('>IIIIHH', body[4:24])
        print('frame %dx%d delay %d/%d' % (w, h, num, den))
    pos += 12 + length
assert actl and actl[0] == frames, 'frame count'
print('ok frames=%d loops=%d depth=%d colour=%d interlace=%d' % (frames, actl[1], ihdr[2], ihdr[3], ihdr[6]))
)PY";

// Runs the script over the PNG and returns its report. The script's counter covers fcTL and fdAT
// chunks together: two frames, the first stored in IDAT and the second in one fdAT, give fcTL 0,
// fcTL 1, fdAT 2. The picture stays in the folder as out.png, which a caller can inspect
// afterwards.
std::string checkApng(const TempFolder& tmp, const ns::Data& png) {
  const std::string script =
      tmp.write("check.py", ns::Data(kApngCheck, kApngCheck + std::strlen(kApngCheck)));
  const std::string file = tmp.write("out.png", png);
  // Python prints a failed assertion to standard error. Merging it into the output puts the reason
  // into the returned text, where the final "ok" line is then absent.
  return run("/usr/bin/python3 " + script + " " + file + " 2>&1");
}

TQImageDecoder::Ptr decode(const ns::Data& data) {
  return TQImageDecoder::decoderWithData(data, 1);
}

// A frame that cannot be produced yields the marker 1, 2, 3, 4. It meets none of the expectations
// in these tests, so a lost frame shows up as a wrong pixel rather than a null dereference.
RGBA framePixel(const TQImageDecoder::Ptr& decoder, std::uint64_t index, std::size_t x,
                std::size_t y) {
  auto frame = decoder->frameAtIndex(index, true);
  return frame && frame->image ? frame->image->CGImage()->pixelAt(x, y) : RGBA{1, 2, 3, 4};
}

TEST(ImageEncoderTest, TypesAndDefaults) {
  // The capture must be in place before the refusals, because a refused type returns nothing and
  // states its reason only in the log.
  ns::LogCapture log;
  EXPECT_FALSE(TQImageEncoder::initWithType(0));
  EXPECT_TRUE(log.contains("] Unsupported image type:0"));
  EXPECT_FALSE(TQImageEncoder::initWithType(10));
  EXPECT_TRUE(log.contains("] Unsupported image type:10"));
  EXPECT_FALSE(TQImageEncoder::initWithType(TQImageFormatWebP));
  EXPECT_TRUE(log.contains(
      "] WebP is not available, check the documentation to see how to install WebP component: "));
  for (TQImageFormat type = 1; type <= 8; ++type) {
    auto encoder = TQImageEncoder::initWithType(type);
    ASSERT_TRUE(encoder) << type;
    // Only the two JPEG kinds start out lossy, at quality 0.9; the other types in the loop start
    // lossless at 1.0.
    const bool lossy = type == TQImageFormatJPEG || type == TQImageFormatJPEG2000;
    EXPECT_EQ(encoder->quality(), lossy ? 0.9 : 1.0) << type;
    EXPECT_EQ(encoder->lossless(), !lossy) << type;
    EXPECT_EQ(encoder->loopCount(), 0u);
  }
  auto encoder = TQImageEncoder::initWithType(TQImageFormatJPEG);
  // Quality is held within 0 to 1, so 1.5 is stored as 1 and -1 as 0.
  encoder->setQuality(1.5);
  EXPECT_EQ(encoder->quality(), 1);
  encoder->setQuality(-1);
  EXPECT_EQ(encoder->quality(), 0);

  try {
    TQImageEncoder plain;
    // Reached only if the constructor does not throw; without it the test would pass with neither
    // expectation in the handler checked.
    FAIL() << "a plain encoder was made";
  } catch (const ns::Exception& e) {
    EXPECT_EQ(e.name(), "TQImageEncoder init error");
    EXPECT_EQ(e.reason(),
              "TQImageEncoder must be initialized with a type. Use 'initWithType:' instead.");
  }
}

TEST(ImageEncoderTest, DelayFractions) {
  struct Case {
    double seconds;
    std::uint16_t num, den;
  } cases[] = {{0.5, 1, 2}, {0.1, 1, 10},    {300, 255, 1}, {255, 255, 1}, {0.001, 1, 255},
               {0, 1, 255}, {1.0 / 3, 1, 3}, {0.04, 1, 25}, {2.5, 5, 2},   {0.123, 23, 187}};
  for (const auto& c : cases) {
    auto [num, den] = TQImageEncoder::delayFraction(c.seconds);
    EXPECT_EQ(num, c.num) << c.seconds;
    EXPECT_EQ(den, c.den) << c.seconds;
  }
}

TEST(ImageEncoderTest, StillFormatsWriteOnlyTheFirstImage) {
  auto encoder = TQImageEncoder::initWithType(TQImageFormatJPEG);
  EXPECT_FALSE(encoder->encode());
  encoder->addImage(std::make_shared<ui::Image>(cg::SizeMake(3, 3), 1), 0);  // no pixels: ignored
  encoder->addImageWithData({}, 0);
  encoder->addImageWithFile("", 0);
  // None of the three calls above queued anything, so encoding fails just as it did on the fresh
  // encoder.
  EXPECT_FALSE(encoder->encode());
  // The three images differ in both size and colour, so a 6 x 4 red result can only come from the
  // first one.
  encoder->addImage(solid(6, 4, 255, 0, 0), 0);
  encoder->addImage(solid(9, 9, 0, 255, 0), 0);
  encoder->addImage(solid(2, 2, 0, 0, 255), 0);
  auto jpeg = encoder->encode();
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(ImageDetectType(*jpeg), TQImageFormatJPEG);
  auto decoder = decode(*jpeg);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->width(), 6u);
  EXPECT_EQ(decoder->height(), 4u);
  // JPEG is lossy, so the red is held to a lower bound and not to exactly 255.
  EXPECT_GT(framePixel(decoder, 0, 3, 2).r, 240);
}

TEST(ImageEncoderTest, OnePngImageIsAPlainPngTurnedUpright) {
  // A clockwise quarter turn moves a pixel at (x, y) to (height - 1 - y, x). With height 2 the red
  // pixel at (0, 0) goes to (1, 0), and the 3 x 2 picture becomes 2 x 3.
  Pixels px = Pixels::filled(3, 2, 0, 0, 255);
  px.set(0, 0, 255, 0, 0);
  // Shown rotated right: the red pixel lands at the top right of a 2 x 3 picture.
  auto png =
      TQImageEncoder::encodeImage(imageOf(px, ui::ImageOrientation::Right), TQImageFormatPNG, 1);
  ASSERT_TRUE(png);
  auto info = TQPNGInfo::create(png->data(), png->size());
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->frames.empty());
  // An acTL chunk is what marks a PNG as animated, so a single image must not carry one.
  for (const auto& chunk : info->chunks) EXPECT_NE(chunk.fourcc, TQFourCC("acTL"));
  auto decoder = decode(*png);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->width(), 2u);
  EXPECT_EQ(decoder->height(), 3u);
  EXPECT_EQ(framePixel(decoder, 0, 1, 0), (RGBA{255, 0, 0, 255}));
}

// Straight RGBA of a PNG, read by libpng itself.
std::vector<std::uint8_t> straightPixelsOf(const ns::Data& png) {
  png_image image;
  // libpng's simplified reader requires a zeroed structure with its version set before the first
  // call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  // The format is chosen between the two read calls: libpng converts whatever is stored to 8-bit
  // RGBA, and the buffer size below is computed from this choice. Failure of either call gives an
  // empty vector, which cannot equal a picture's pixels.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) return {};
  return out;
}

// A PNG re-encoded from its bytes or its file keeps every pixel as stored, faint ones included:
// going through premultiplied pixels would round their colours away.
TEST(ImageEncoderTest, StillPngFromEncodedBytesKeepsUnpremultipliedColours) {
  Pixels px = Pixels::filled(16, 8, 0, 0, 0, 0);
  // Every fourth pixel is opaque and the others have an alpha of 1 to 9. Pixel 9 has alpha 1 and
  // red 37 * 9 = 333, which wraps to 77; premultiplied, 77 / 255 rounds to 0 and the red could not
  // be recovered.
  for (int i = 0; i < 16 * 8; ++i)
    px.set(i % 16, i / 16, std::uint8_t(37 * i), std::uint8_t(255 - 11 * i),
           std::uint8_t(90 + 7 * i), std::uint8_t(i % 4 == 0 ? 255 : 1 + i % 9));
  const ns::Data source = fixtures::png(px);
  TempFolder tmp;
  const std::string file = tmp.write("faint.png", source);
  for (bool fromFile : {false, true}) {
    SCOPED_TRACE(fromFile ? "file" : "bytes");
    auto encoder = TQImageEncoder::initWithType(TQImageFormatPNG);
    if (fromFile)
      encoder->addImageWithFile(file, 0);
    else
      encoder->addImageWithData(source, 0);
    auto png = encoder->encode();
    ASSERT_TRUE(png);
    EXPECT_EQ(straightPixelsOf(*png), px.rgba);
  }
}

TEST(ImageEncoderTest, AnimatedGifKeepsFramesDelaysAndLoopCount) {
  TempFolder tmp;
  auto encoder = TQImageEncoder::initWithType(TQImageFormatGIF);
  // GIF counts delays in hundredths of a second, so 0.2 and 0.5 are stored as 20 and 50 and can be
  // compared almost exactly after the round trip.
  encoder->setLoopCount(3);
  encoder->addImage(solid(5, 4, 255, 0, 0), 0.2);
  encoder->addImageWithFile(tmp.write("blue.png", fixtures::png(Pixels::filled(5, 4, 0, 0, 255))),
                            0.5);
  auto gif = encoder->encode();
  ASSERT_TRUE(gif);
  auto decoder = decode(*gif);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->type(), TQImageFormatGIF);
  EXPECT_EQ(decoder->frameCount(), 2u);
  EXPECT_EQ(decoder->loopCount(), 3u);
  EXPECT_NEAR(decoder->frameDurationAtIndex(0), 0.2, 1e-9);
  EXPECT_NEAR(decoder->frameDurationAtIndex(1), 0.5, 1e-9);
  EXPECT_EQ(framePixel(decoder, 0, 2, 2), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(framePixel(decoder, 1, 2, 2), (RGBA{0, 0, 255, 255}));

  const std::string path = tmp.path("anim.gif");
  // The same encoder is used a second time: encoding leaves its queued images in place.
  ASSERT_TRUE(encoder->encodeToFile(path));
  EXPECT_NE(run("file -b " + path).find("GIF image data, version 89a, 5 x 4"), std::string::npos);
}

// More colours than a GIF palette holds: the palette follows the image's own colours.
TEST(ImageEncoderTest, GifOfManyColoursStaysCloseToThePicture) {
  Pixels px = Pixels::filled(64, 64, 0, 0, 0);
  // Red depends on the column and green on the row, which gives 64 * 64 = 4096 different colours
  // for a palette of at most 256.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) px.set(x, y, std::uint8_t(x * 4), std::uint8_t(y * 4), 128);
  auto gif = TQImageEncoder::encodeImage(imageOf(px), TQImageFormatGIF, 1);
  ASSERT_TRUE(gif);
  auto decoder = decode(*gif);
  ASSERT_TRUE(decoder);
  auto frame = decoder->frameAtIndex(0, true);
  ASSERT_TRUE(frame && frame->image);
  int worst = 0;
  long total = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      RGBA p = frame->image->CGImage()->pixelAt(std::size_t(x), std::size_t(y));
      // A pixel's error is that of its worst channel. The largest one is limited to 14; the mean
      // uses integer division, so a limit of 6 admits any total below 7 * 4096 = 28672.
      const int e = std::max({std::abs(p.r - x * 4), std::abs(p.g - y * 4), std::abs(p.b - 128)});
      worst = std::max(worst, e);
      total += e;
    }
  EXPECT_LE(worst, 14);
  EXPECT_LE(total / (64 * 64), 6);
}

TEST(ImageEncoderTest, AnimatedPngWidensFrameZeroAndReadsBack) {
  TempFolder tmp;
  auto encoder = TQImageEncoder::initWithType(TQImageFormatPNG);
  encoder->setLoopCount(2);
  encoder->addImage(solid(10, 10, 255, 0, 0), 0.5);
  encoder->addImageWithData(fixtures::png(Pixels::filled(20, 20, 0, 0, 255)), 0.1);
  auto apng = encoder->encode();
  ASSERT_TRUE(apng);

  auto info = TQPNGInfo::create(apng->data(), apng->size());
  ASSERT_TRUE(info);
  ASSERT_EQ(info->frames.size(), 2u);
  // The first image is only 10 x 10, but in an animated PNG a first frame stored as the main
  // picture has to cover the canvas, here the 20 x 20 of the larger image.
  EXPECT_EQ(info->frames[0].width, 20u);
  EXPECT_EQ(info->frames[0].height, 20u);
  EXPECT_EQ(info->loopCount, 2u);

  auto decoder = decode(*apng);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->frameCount(), 2u);
  EXPECT_EQ(decoder->loopCount(), 2u);
  EXPECT_EQ(decoder->width(), 20u);
  EXPECT_NEAR(decoder->frameDurationAtIndex(0), 0.5, 1e-9);
  EXPECT_NEAR(decoder->frameDurationAtIndex(1), 0.1, 1e-9);
  // Frame 0 sits at the top left of the canvas; the rest of it is transparent.
  EXPECT_EQ(framePixel(decoder, 0, 0, 0), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(framePixel(decoder, 0, 9, 9), (RGBA{255, 0, 0, 255}));
  EXPECT_EQ(framePixel(decoder, 0, 15, 15).a, 0);
  EXPECT_EQ(framePixel(decoder, 1, 15, 15), (RGBA{0, 0, 255, 255}));

  // This call also writes out.png, so it has to come before the file command below reads that
  // name. The delays 0.5 and 0.1 are expected as the fractions 1/2 and 1/10.
  const std::string report = checkApng(tmp, *apng);
  EXPECT_NE(report.find("frame 20x20 delay 1/2"), std::string::npos) << report;
  EXPECT_NE(report.find("frame 20x20 delay 1/10"), std::string::npos) << report;
  EXPECT_NE(report.find("ok frames=2 loops=2 depth=8 colour=6 interlace=0"), std::string::npos)
      << report;
  EXPECT_NE(run("file -b " + tmp.path("out.png"))
                .find("PNG image data, 20 x 20, 8-bit/color RGBA, non-interlaced"),
            std::string::npos);
}

// Frames that a PNG writer would store differently (opaque, grey, palette-friendly, interlaced
// input) all come back with their own pixels.
TEST(ImageEncoderTest, AnimatedPngFramesOfMixedKindsMatchTheHeader) {
  TempFolder tmp;
  // The fill is fully transparent green; the loop then makes the left four columns opaque, so this
  // frame needs its alpha channel.
  Pixels half = Pixels::filled(8, 8, 0, 255, 0, 0);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 4; ++x) half.set(x, y, 0, 255, 0, 255);
  Pixels noise = Pixels::filled(8, 8, 0, 0, 0);
  for (int i = 0; i < 64; ++i)
    noise.set(i % 8, i / 8, std::uint8_t(i * 37), std::uint8_t(i * 11), std::uint8_t(i * 5));
  // One header describes the whole animation, so all frames must be stored alike: 8 bits, colour
  // type 6 (RGBA), not interlaced. No loop count is set, and the report shows it as 0.
  auto encoder = TQImageEncoder::initWithType(TQImageFormatPNG);
  encoder->addImage(imageOf(half), 0.1);
  encoder->addImage(solid(8, 8, 90, 90, 90), 0.1);
  encoder->addImageWithData(fixtures::png(noise, false, true), 0.1);
  encoder->addImageWithData(fixtures::jpeg(Pixels::filled(8, 8, 250, 250, 250)), 0.1);
  auto apng = encoder->encode();
  ASSERT_TRUE(apng);
  EXPECT_NE(checkApng(tmp, *apng).find("ok frames=4 loops=0 depth=8 colour=6 interlace=0"),
            std::string::npos);

  auto decoder = decode(*apng);
  ASSERT_TRUE(decoder);
  ASSERT_EQ(decoder->frameCount(), 4u);
  EXPECT_EQ(framePixel(decoder, 0, 1, 1), (RGBA{0, 255, 0, 255}));
  EXPECT_EQ(framePixel(decoder, 0, 6, 1).a, 0);
  EXPECT_EQ(framePixel(decoder, 1, 6, 1), (RGBA{90, 90, 90, 255}));
  // The expected colours repeat the formula that filled the picture, wrapping included: for i =
  // 13, at (5, 1), red is 481 - 256 = 225, green 143 and blue 65.
  for (int i : {0, 13, 63})
    EXPECT_EQ(framePixel(decoder, 2, std::size_t(i % 8), std::size_t(i / 8)),
              (RGBA{std::uint8_t(i * 37), std::uint8_t(i * 11), std::uint8_t(i * 5), 255}))
        << i;
  EXPECT_GT(framePixel(decoder, 3, 4, 4).r, 240);
}

TEST(ImageEncoderTest, DecoderFramesBecomeAnAnimation) {
  ns::Data gif = fixtures::gif(
      4, 3,
      {fixtures::solidGifFrame(0, 0, 4, 3, 0, 10), fixtures::solidGifFrame(0, 0, 4, 3, 1, 30),
       fixtures::solidGifFrame(0, 0, 4, 3, 2, 50)});
  // The frames and their durations are taken from the decoder, so the middle GIF delay of 30
  // hundredths must return as 0.3 seconds.
  auto source = decode(gif);
  ASSERT_TRUE(source);
  auto apng = TQImageEncoder::encodeImageWithDecoder(source, TQImageFormatPNG, 1);
  ASSERT_TRUE(apng);
  auto decoder = decode(*apng);
  ASSERT_TRUE(decoder);
  ASSERT_EQ(decoder->frameCount(), 3u);
  EXPECT_NEAR(decoder->frameDurationAtIndex(1), 0.3, 1e-9);
  EXPECT_EQ(framePixel(decoder, 2, 0, 0), (RGBA{0, 0, 255, 255}));
  EXPECT_FALSE(TQImageEncoder::encodeImageWithDecoder(nullptr, TQImageFormatPNG, 1));
}

TEST(ImageEncoderTest, FilesAreWrittenWholeOrNotAtAll) {
  TempFolder tmp;
  auto encoder = TQImageEncoder::initWithType(TQImageFormatPNG);
  EXPECT_FALSE(encoder->encodeToFile(tmp.path("empty.png")));
  encoder->addImage(solid(3, 3, 1, 2, 3), 0);
  EXPECT_FALSE(encoder->encodeToFile(""));
  // A missing parent folder makes the write fail; it is not created on the way.
  EXPECT_FALSE(encoder->encodeToFile(tmp.path("missing/out.png")));
  EXPECT_FALSE(fs::exists(tmp.path("missing")));
  ASSERT_TRUE(encoder->encodeToFile(tmp.path("one.png")));
  std::ifstream in(tmp.path("one.png"), std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  ns::Data bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file must hold exactly what encoding to memory gives, which also needs two encodings of
  // the same queue to match byte for byte.
  EXPECT_EQ(bytes, *encoder->encode());

  // A refused image (an icon family has no 3 x 3 icon) gives nothing and leaves no file.
  auto icns = TQImageEncoder::initWithType(TQImageFormatICNS);
  icns->addImage(solid(3, 3, 1, 2, 3), 0);
  EXPECT_FALSE(icns->encode());
  EXPECT_FALSE(icns->encodeToFile(tmp.path("out.icns")));
  EXPECT_FALSE(fs::exists(tmp.path("out.icns")));
}

}  // namespace
