// TIFF, JPEG 2000 and icon families through the image decoder, with files written by the codec
// libraries themselves (or by hand for icon families), and the same formats through the encoder.
#include <gtest/gtest.h>
#include <openjpeg.h>
#include <tiffio.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "image/TQImageDecoder.h"
#include "image/TQImageEncoder.h"
#include "tests/platform/graphics/image_fixtures.h"

namespace {

namespace fs = std::filesystem;
using RGBA = cg::Bitmap::RGBA;
using fixtures::Pixels;

// Each test holds one of these as a local, so the files written through it live as long as the
// test body and go away with it, also when an ASSERT returns early.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the six trailing X characters in place with a unique suffix and creates the
    // folder. It therefore needs a mutable, null-terminated buffer, which data() on a non-const
    // string gives.
    std::string tmpl = (fs::temp_directory_path() / "tqformats-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    // The error_code overload reports a failed removal through ec instead of throwing, since an
    // exception leaving a destructor would end the program.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string path(const std::string& name) const { return (fs::path(path_) / name).string(); }
  ns::Data read(const std::string& name) const {
    // A file that cannot be opened reads as empty data, not as an error, because the iterator over
    // a failed stream starts at its end.
    std::ifstream in(path(name), std::ios::binary);
    return ns::Data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string write(const std::string& name, const ns::Data& bytes) const {
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // file is complete on disk before its path is returned and another process can open it.
    std::ofstream(path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path(name);
  }

 private:
  std::string path_;
};

// A 4 x 3 picture: opaque colours, a transparent and a half-transparent pixel.
Pixels picture() {
  // The odd pixels sit at unsymmetrical places, so a decoder that flips rows, mirrors columns or
  // swaps red and blue gives a mismatch. Pixels::filled makes the rest opaque.
  Pixels px = Pixels::filled(4, 3, 200, 30, 60);
  px.set(1, 0, 0, 255, 0);
  px.set(2, 1, 0, 0, 0, 0);
  px.set(3, 2, 250, 250, 10, 128);
  px.set(0, 2, 10, 20, 250);
  return px;
}

// Compares sizes first and then pixel by pixel. The ASSERT macros return from this helper alone,
// so a caller goes on to its next line after a null image or a wrong size. That is also why the
// helper must return void.
void expectPixels(const cg::BitmapPtr& image, const Pixels& px, int tolerance,
                  const std::string& what) {
  ASSERT_TRUE(image) << what;
  ASSERT_EQ(image->width(), std::size_t(px.width)) << what;
  ASSERT_EQ(image->height(), std::size_t(px.height)) << what;
  for (int y = 0; y < px.height; ++y)
    for (int x = 0; x < px.width; ++x) {
      // Rows are packed without padding at four bytes a pixel. In the 4 x 3 picture, pixel (3, 2)
      // starts at byte (2 * 4 + 3) * 4 = 44.
      const std::uint8_t* want =
          &px.rgba[(std::size_t(y) * std::size_t(px.width) + std::size_t(x)) * 4];
      RGBA got = image->pixelAt(std::size_t(x), std::size_t(y));
      EXPECT_NEAR(got.a, want[3], tolerance) << what << " at " << x << "," << y;
      if (want[3] == 0) continue;  // no colour in a transparent pixel
      // Colours of faint pixels lose precision through premultiplication.
      int colourTolerance = tolerance + (want[3] < 255 ? 2 : 0);
      // With a tolerance of 1, a channel of a pixel with alpha 128 may be off by 3 and one of an
      // opaque pixel by 1. For example 250 at alpha 128 premultiplies to about 125.5; kept as 125
      // it comes back as about 249.
      EXPECT_NEAR(got.r, want[0], colourTolerance) << what << " at " << x << "," << y;
      EXPECT_NEAR(got.g, want[1], colourTolerance) << what << " at " << x << "," << y;
      EXPECT_NEAR(got.b, want[2], colourTolerance) << what << " at " << x << "," << y;
    }
}

// Decodes one frame for display and passes a null on from whichever stage gave it: no decoder, no
// frame or no image. Callers can hand in the result of a failed decode and let expectPixels report
// it.
cg::BitmapPtr frameBitmap(const TQImageDecoder::Ptr& decoder, std::uint64_t index) {
  auto frame = decoder ? decoder->frameAtIndex(index, true) : nullptr;
  return frame && frame->image ? frame->image->CGImage() : nullptr;
}

// A TIFF of two pages written by the library: RGBA with straight alpha, then an 8-bit gray page.
ns::Data libraryTiff(const TempFolder& tmp, const Pixels& px) {
  const std::string path = tmp.path("in.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  // TIFFSetField takes variable arguments and cannot convert them, so the sizes are cast to the
  // 32-bit type that the library reads for these tags.
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(px.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(px.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  // Declares the fourth sample as straight alpha. Without this tag a reader knows that there is an
  // extra sample but not that it is opacity, or whether the colours are premultiplied by it.
  std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
  // Rows go in from top to bottom, since a compressed strip can only be written in sequence. Row y
  // starts at byte y * width * 4 of the packed pixels.
  for (int y = 0; y < px.height; ++y)
    TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(&px.rgba[std::size_t(y * px.width) * 4]),
                      std::uint32_t(y), 0);
  // Ends the first page and starts an empty one. Tags do not carry over, so the second page has to
  // set its own size, depth and photometric meaning below.
  TIFFWriteDirectory(tiff);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2u);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2u);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  // Indexed as [row][column]: 64 is pixel (1, 0) and 128 is pixel (0, 1), the two that the page
  // test looks at.
  std::uint8_t gray[2][2] = {{0, 64}, {128, 255}};
  for (std::uint32_t y = 0; y < 2; ++y) TIFFWriteScanline(tiff, gray[y], y, 0);
  // Closing writes the directory of the second page and flushes the file, so the bytes must not be
  // read back before this.
  TIFFClose(tiff);
  return tmp.read("in.tif");
}

// A JPEG 2000 file written by the library, lossless: a code stream or a JP2 file.
ns::Data libraryJpeg2000(const TempFolder& tmp, const Pixels& px, bool alpha, bool jp2) {
  const unsigned n = alpha ? 4 : 3;
  // Zeroed so that the fields not set below keep plain values: unsigned samples and an origin at
  // (0, 0).
  opj_image_cmptparm_t parts[4] = {};
  for (unsigned i = 0; i < n; ++i) {
    // A step of 1 in both directions means that no component is subsampled, so each has width *
    // height samples.
    parts[i].dx = parts[i].dy = 1;
    parts[i].w = OPJ_UINT32(px.width);
    parts[i].h = OPJ_UINT32(px.height);
    parts[i].prec = 8;
  }
  opj_image_t* image = opj_image_create(n, parts, OPJ_CLRSPC_SRGB);
  // The far corner of the image area has to be set by hand, as opj_image_create takes only the
  // component sizes. The encoder works out its tiles from this area.
  image->x1 = OPJ_UINT32(px.width);
  image->y1 = OPJ_UINT32(px.height);
  // Marks the fourth component as opacity, which a JP2 file can record in its header boxes.
  if (alpha) image->comps[3].alpha = 1;
  // The library keeps one array of integers per component, so the interleaved bytes are split
  // here: sample c of pixel i comes from byte i * 4 + c.
  for (std::size_t i = 0; i < std::size_t(px.width * px.height); ++i)
    for (unsigned c = 0; c < n; ++c) image->comps[c].data[i] = px.rgba[i * 4 + c];
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  // Two resolutions mean a single halving step, which suits pictures a few pixels wide better than
  // the deeper default.
  parameters.numresolution = 2;
  parameters.tcp_numlayers = 1;
  // A rate of 0 for the one layer asks for no size limit, so no coded data is dropped and the
  // result stays lossless.
  parameters.tcp_rates[0] = 0;
  parameters.cp_disto_alloc = 1;
  // The codec alone decides between the boxed file and the bare code stream. The file name below
  // ends in .jp2 in both cases and has no say in it.
  opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_setup_encoder(codec, &parameters, image);
  const std::string path = tmp.path("in.jp2");
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.c_str(), OPJ_FALSE);
  // The three calls must run in this order, and the first failure skips the rest. The cleanup
  // below runs either way.
  bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
            opj_end_compress(codec, stream);
  // Destroying the stream closes the file and writes out what is still buffered, so it has to come
  // before the read at the end.
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  // A failed encoding gives empty data, which a caller can tell from a real file.
  return ok ? tmp.read("in.jp2") : ns::Data{};
}

// Most significant byte first, the order of icon family lengths: 264 becomes 00 00 01 08.
void put32be(ns::Data& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(std::uint8_t(v >> (8 * i)));
}
// The stored length counts the eight bytes of type and length as well as the body, so the mask of
// 256 bytes is written as 264. The type must have at least four characters, as exactly four are
// copied.
void element(ns::Data& out, const char* type, const ns::Data& body) {
  out.insert(out.end(), type, type + 4);
  put32be(out, std::uint32_t(body.size() + 8));
  out.insert(out.end(), body.begin(), body.end());
}

// An icon family by hand: a table of contents, a 16 x 16 packed RGB icon (run-length planes: red
// left half, blue right half... as runs) with its mask, and an 8 x 8 PNG icon.
ns::Data handMadeIcns(const Pixels& pngIcon) {
  ns::Data planes;
  // Red plane: 256 bytes of 0xC8 as runs of 130 (0xFF) + 126 (0xFB).
  auto run = [&planes](std::uint8_t value, std::size_t count) {
    // Splits a run into pieces of at most 130, the longest that one code byte can express: 0x80 +
    // 130 - 3 is 0xFF. A run of 240 becomes 130 (0xFF) and 110 (0xEB).
    while (count) {
      std::size_t n = std::min<std::size_t>(count, 130);
      // The shortest run code, 0x80, already means three bytes. One or two left over are therefore
      // written as literals, whose code is the count minus one.
      if (n < 3) {  // literal
        planes.push_back(std::uint8_t(n - 1));
        for (std::size_t i = 0; i < n; ++i) planes.push_back(value);
      } else {
        planes.push_back(std::uint8_t(0x80 + n - 3));
        planes.push_back(value);
      }
      count -= n;
    }
  };
  run(200, 256);  // red
  // Green: literal ramp in the first row, then zeros.
  planes.push_back(15);
  // The code 15 just written announces sixteen literal bytes. Column x gets 16 * x, so column 3 is
  // 48, and a plane read from the wrong offset shows up in the pixel test.
  for (int i = 0; i < 16; ++i) planes.push_back(std::uint8_t(i * 16));
  run(0, 240);
  run(40, 256);  // blue
  ns::Data mask(256, 255);
  mask[17] = 0;  // pixel (1, 1) transparent

  // The four zeros keep the place of the total length, which is known once the elements have been
  // added.
  ns::Data out = {'i', 'c', 'n', 's', 0, 0, 0, 0};
  element(out, "TOC ", ns::Data{'i', 's', '3', '2', 0, 0, 0, 1});
  element(out, "is32", planes);
  // The mask is stored as plain bytes without run codes, one for each of the 256 pixels.
  element(out, "s8mk", mask);
  element(out, "icp4", fixtures::png(pngIcon));
  // Fills bytes 4 to 7, most significant first, with the length of the whole file including this
  // header.
  for (int i = 0; i < 4; ++i) out[4 + std::size_t(i)] = std::uint8_t(out.size() >> (24 - 8 * i));
  return out;
}

TEST(DecoderFormatsTest, TiffPagesDecodeAsFrames) {
  TempFolder tmp;
  const Pixels px = picture();
  const ns::Data tiff = libraryTiff(tmp, px);
  auto decoder = TQImageDecoder::decoderWithData(tiff, 1);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->type(), TQImageFormatTIFF);
  EXPECT_EQ(decoder->frameCount(), 2u);
  // The decoder's own size is that of the first page; the second page is 2 x 2.
  EXPECT_EQ(decoder->width(), 4u);
  EXPECT_EQ(decoder->height(), 3u);
  expectPixels(frameBitmap(decoder, 0), px, 1, "tiff page 0");
  auto gray = frameBitmap(decoder, 1);
  ASSERT_TRUE(gray);
  // A gray value is spread over the three colour channels and the pixel is opaque.
  EXPECT_EQ(gray->pixelAt(1, 0), (RGBA{64, 64, 64, 255}));
  EXPECT_EQ(gray->pixelAt(0, 1), (RGBA{128, 128, 128, 255}));

  // Nothing shows before the last byte (the directory may be anywhere); then everything does.
  TQImageDecoder growing(1);
  growing.updateData(ns::Data(tiff.begin(), tiff.end() - 10), false);
  EXPECT_EQ(growing.frameCount(), 0u);
  growing.updateData(tiff, true);
  EXPECT_EQ(growing.frameCount(), 2u);
}

TEST(DecoderFormatsTest, Jpeg2000CodeStreamsAndFilesDecode) {
  TempFolder tmp;
  const Pixels px = picture();
  struct Case {
    const char* name;
    bool alpha, jp2;
  } cases[] = {
      {"code stream RGB", false, false}, {"JP2 RGBA", true, true}, {"JP2 RGB", false, true}};
  for (const auto& c : cases) {
    Pixels want = px;
    // Without an alpha component the decoder can only give opaque pixels, so the expected picture
    // is made opaque too. The formerly transparent pixel then has its black colour compared as
    // well.
    if (!c.alpha)
      for (std::size_t i = 3; i < want.rgba.size(); i += 4) want.rgba[i] = 255;
    const ns::Data bytes = libraryJpeg2000(tmp, want, c.alpha, c.jp2);
    ASSERT_FALSE(bytes.empty()) << c.name;
    EXPECT_EQ(ImageDetectType(bytes), TQImageFormatJPEG2000) << c.name;
    auto decoder = TQImageDecoder::decoderWithData(bytes, 1);
    ASSERT_TRUE(decoder) << c.name;
    EXPECT_EQ(decoder->frameCount(), 1u) << c.name;
    expectPixels(frameBitmap(decoder, 0), want, 1, c.name);
  }
}

TEST(DecoderFormatsTest, IconFamilyIconsDecodeInFileOrder) {
  Pixels pngIcon = Pixels::filled(8, 8, 10, 200, 10);
  // The transparent corner tells whether the icon's own alpha survives.
  pngIcon.set(7, 7, 0, 0, 0, 0);
  auto decoder = TQImageDecoder::decoderWithData(handMadeIcns(pngIcon), 1);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->type(), TQImageFormatICNS);
  ASSERT_EQ(decoder->frameCount(), 2u);  // the table of contents and the mask are no icons
  auto packed = frameBitmap(decoder, 0);
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->width(), 16u);
  // Row 0 holds the green ramp, 3 * 16 = 48; row 9 lies in the run of zeros after it.
  EXPECT_EQ(packed->pixelAt(3, 0), (RGBA{200, 48, 40, 255}));
  EXPECT_EQ(packed->pixelAt(5, 9), (RGBA{200, 0, 40, 255}));
  EXPECT_EQ(packed->pixelAt(1, 1).a, 0);
  // Shown for display, a smaller icon is drawn on the canvas of the first; as stored it is its own.
  auto stored = decoder->frameAtIndex(1, false);
  ASSERT_TRUE(stored && stored->image);
  expectPixels(stored->image->CGImage(), pngIcon, 0, "png icon");
  // The 8 x 8 icon comes back 16 wide here, because this helper asks for display decoding.
  EXPECT_EQ(frameBitmap(decoder, 1)->width(), 16u);
}

TEST(DecoderFormatsTest, DamagedFilesGiveNoDecoder) {
  TempFolder tmp;
  const ns::Data tiff = libraryTiff(tmp, picture());
  const ns::Data jp2 = libraryJpeg2000(tmp, picture(), true, true);
  ns::Data hugeJ2k = libraryJpeg2000(tmp, Pixels::filled(2, 2, 1, 2, 3), false, false);
  // The size segment's width and height (after FF 4F FF 51, length, capabilities) set to 65535 x
  // 65535, tiles of the same size: above the pixel bound, refused from the header.
  for (std::size_t i = 8; i < 24; ++i) hugeJ2k[i] = i % 4 < 2 ? 0 : 0xFF;
  // The header's total of 24 agrees with the real length after the resize. Just the element's own
  // length, 0x7F000000, reaches past the end, so that is what has to be caught.
  ns::Data icnsOverlong = {'i', 'c', 'n', 's', 0, 0, 0, 24, 'i', 'c', 'p', '4', 0x7F, 0, 0, 0};
  icnsOverlong.resize(24);
  struct Case {
    const char* name;
    ns::Data bytes;
  } cases[] = {
      {"tiff header only", ns::Data(tiff.begin(), tiff.begin() + 8)},
      {"tiff bad directory offset",
       [&] {
         ns::Data d(tiff.begin(), tiff.begin() + 8);
         // Byte 4 belongs to the offset of the first directory. With 0xFF there the offset is at
         // least 255 in either byte order, beyond the 64 bytes of the padded file.
         d[4] = 0xFF;
         d.resize(64, 0);
         return d;
       }()},
      {"jp2 cut in half", ns::Data(jp2.begin(), jp2.begin() + std::ptrdiff_t(jp2.size() / 2))},
      {"j2k above the pixel bound", hugeJ2k},
      {"icns element longer than the file", icnsOverlong},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(TQImageDecoder::decoderWithData(c.bytes, 1)) << c.name;
  }
}

TEST(EncoderFormatsTest, TiffBmpIcoAndJpeg2000ReadBack) {
  TempFolder tmp;
  const Pixels px = picture();
  auto bitmap =
      cg::Bitmap::create(4, 3, 16, cg::ImageAlphaLast, std::vector<std::uint8_t>(px.rgba));
  auto image = ui::Image::imageWithCGImage(bitmap, 1, ui::ImageOrientation::Up);
  struct Case {
    TQImageFormat type;
    double quality;
    int tolerance;
    const char* fileSays;  // what an independent identification tool calls it
  } cases[] = {
      {TQImageFormatTIFF, 1, 1, "TIFF image data"},
      {TQImageFormatBMP, 1, 1, "PC bitmap"},
      {TQImageFormatICO, 1, 1, "MS Windows icon resource"},
      {TQImageFormatJPEG2000, 1, 1, "JPEG 2000"},
  };
  // Each format has to pass two independent judges: this decoder, which must return the same
  // pixels, and the system's file command, which must recognise the bytes by content.
  for (const auto& c : cases) {
    auto bytes = TQImageEncoder::encodeImage(image, c.type, c.quality);
    ASSERT_TRUE(bytes) << c.type;
    EXPECT_EQ(ImageDetectType(*bytes), c.type);
    auto decoder = TQImageDecoder::decoderWithData(*bytes, 1);
    ASSERT_TRUE(decoder) << c.type;
    expectPixels(frameBitmap(decoder, 0), px, c.tolerance, "format " + std::to_string(c.type));

    // The name has no extension that could hint at the format, and each round overwrites the last
    // file.
    const std::string path = tmp.write("out", *bytes);
    std::array<char, 256> line{};
    FILE* p = popen(("file -b " + path).c_str(), "r");
    ASSERT_TRUE(p);
    // No output from the command gives an empty string, so the search below fails with a message
    // instead of reading an unset buffer.
    std::string said = fgets(line.data(), int(line.size()), p) ? line.data() : "";
    pclose(p);
    EXPECT_NE(said.find(c.fileSays), std::string::npos) << c.type << ": " << said;
  }

  // Lossy JPEG 2000 is smaller and still close.
  Pixels big = Pixels::filled(64, 64, 0, 0, 0);
  // Red rises by 4 per column and green by 4 per row, up to 252: a smooth picture that lossy
  // coding can shrink without large errors.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) big.set(x, y, std::uint8_t(x * 4), std::uint8_t(y * 4), 128);
  auto bigImage =
      ui::Image::imageWithCGImage(cg::Bitmap::create(64, 64, 256, cg::ImageAlphaNoneSkipLast,
                                                     std::vector<std::uint8_t>(big.rgba)),
                                  1, ui::ImageOrientation::Up);
  auto lossless = TQImageEncoder::encodeImage(bigImage, TQImageFormatJPEG2000, 1);
  auto lossy = TQImageEncoder::encodeImage(bigImage, TQImageFormatJPEG2000, 0.5);
  ASSERT_TRUE(lossless && lossy);
  EXPECT_LT(lossy->size(), lossless->size());
  expectPixels(frameBitmap(TQImageDecoder::decoderWithData(*lossy, 1), 0), big, 24, "lossy jp2");
}

TEST(EncoderFormatsTest, IconFamiliesAndIconsKeepToTheirSizes) {
  auto square = [](int side) {
    // The alpha of 200 is checked after the round trip, so an encoder that drops the mask is
    // noticed.
    Pixels px = Pixels::filled(side, side, 1, 2, 3, 200);
    return ui::Image::imageWithCGImage(
        cg::Bitmap::create(std::size_t(side), std::size_t(side), std::size_t(side) * 4,
                           cg::ImageAlphaLast, std::vector<std::uint8_t>(px.rgba)),
        1, ui::ImageOrientation::Up);
  };
  auto icns = TQImageEncoder::encodeImage(square(32), TQImageFormatICNS, 1);
  ASSERT_TRUE(icns);
  EXPECT_EQ(ImageDetectType(*icns), TQImageFormatICNS);
  auto decoder = TQImageDecoder::decoderWithData(*icns, 1);
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->width(), 32u);
  EXPECT_EQ(frameBitmap(decoder, 0)->pixelAt(5, 5).a, 200);
  // Sizes the containers cannot name are refused, not written wrong.
  EXPECT_FALSE(TQImageEncoder::encodeImage(square(20), TQImageFormatICNS, 1));
  // An icon directory keeps each side in one byte, where 0 stands for 256. That makes 256 the
  // largest side and 300 impossible to record.
  EXPECT_FALSE(TQImageEncoder::encodeImage(square(300), TQImageFormatICO, 1));
  EXPECT_TRUE(TQImageEncoder::encodeImage(square(256), TQImageFormatICO, 1));
}

}  // namespace
