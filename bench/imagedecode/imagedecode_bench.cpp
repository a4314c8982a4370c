// Decoding to the display layout (premultiplied B, G, R, A; B, G, R, X when opaque) per megapixel:
// the image decoder's whole path against libpng and libjpeg-turbo called directly into the same layout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "image/TQImageDecoder.h"
#include "tests/platform/graphics/image_fixtures.h"

namespace {

constexpr int kSide = 1000;  // one megapixel

fixtures::Pixels picture(bool alpha) {
  fixtures::Pixels px = fixtures::Pixels::filled(kSide, kSide, 0, 0, 0);
  std::uint32_t seed = 12345;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      seed = seed * 1664525u + 1013904223u;
      std::uint8_t noise = std::uint8_t(seed >> 28);
      px.set(x, y, std::uint8_t(x / 4 + noise), std::uint8_t(y / 4), std::uint8_t((x + y) / 8 + noise),
             alpha ? std::uint8_t(128 + (x % 128)) : 255);
    }
  return px;
}

const ns::Data& pngBytes() {
  static const ns::Data data = fixtures::png(picture(true));
  return data;
}
const ns::Data& jpegBytes() {
  static const ns::Data data = fixtures::jpeg(picture(false), 90);
  return data;
}

void setRate(benchmark::State& state) {
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kSide * kSide);
  state.counters["MP/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecoderPNG(benchmark::State& state) {
  for (auto _ : state) {
    auto decoder = TQImageDecoder::decoderWithData(pngBytes(), 1);
    auto frame = decoder->frameAtIndex(0, true);
    benchmark::DoNotOptimize(frame->image->CGImage()->bytes());
  }
  setRate(state);
}

struct PngMemory {
  const std::uint8_t* data;
  std::size_t size, pos;
};

void readPng(png_structp png, png_bytep out, png_size_t n) {
  auto* m = static_cast<PngMemory*>(png_get_io_ptr(png));
  if (m->pos + n > m->size) png_error(png, "eof");
  std::memcpy(out, m->data + m->pos, n);
  m->pos += n;
}

void BM_LibpngDirect(benchmark::State& state) {
  for (auto _ : state) {
    const ns::Data& d = pngBytes();
    PngMemory mem{d.data(), d.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<std::uint8_t> pixels;
    if (setjmp(png_jmpbuf(png)) == 0) {
      png_set_read_fn(png, &mem, readPng);
      png_read_info(png, info);
      png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
      png_set_expand(png);
      png_set_strip_16(png);
      png_set_gray_to_rgb(png);
      png_set_bgr(png);
      png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
      png_set_interlace_handling(png);
      png_read_update_info(png, info);
      pixels.resize(std::size_t(w) * h * 4);
      std::vector<png_bytep> rows(h);
      for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels.data() + std::size_t(y) * w * 4;
      png_read_image(png, rows.data());
      png_read_end(png, nullptr);
      for (std::size_t i = 0; i < pixels.size(); i += 4) {
        unsigned a = pixels[i + 3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) {
          unsigned t = pixels[i + std::size_t(c)] * a + 128;
          pixels[i + std::size_t(c)] = std::uint8_t((t + (t >> 8)) >> 8);
        }
      }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
  setRate(state);
}

void BM_DecoderJPEG(benchmark::State& state) {
  for (auto _ : state) {
    auto decoder = TQImageDecoder::decoderWithData(jpegBytes(), 1);
    auto frame = decoder->frameAtIndex(0, true);
    benchmark::DoNotOptimize(frame->image->CGImage()->bytes());
  }
  setRate(state);
}

void BM_LibjpegDirect(benchmark::State& state) {
  for (auto _ : state) {
    const ns::Data& d = jpegBytes();
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, d.data(), d.size());
    jpeg_read_header(&c, TRUE);
    c.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&c);
    std::vector<std::uint8_t> pixels(std::size_t(c.output_width) * c.output_height * 4);
    while (c.output_scanline < c.output_height) {
      JSAMPROW row = pixels.data() + std::size_t(c.output_scanline) * c.output_width * 4;
      jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    benchmark::DoNotOptimize(pixels.data());
  }
  setRate(state);
}

BENCHMARK(BM_DecoderPNG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegDirect)->Unit(benchmark::kMillisecond);

}  // namespace
