// The blur routine on 1 and 4 megapixels: three box passes whose cost per pixel does not depend on
// the radius, against a plain separable Gaussian with the same edge extension (whose cost grows
// with it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "image/UIImage+TQImageEffect.h"

namespace {

ui::ImagePtr noiseImage(std::size_t side) {
  std::vector<std::uint8_t> px(side * side * 4);
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < px.size(); i += 4) {
    seed = seed * 1103515245u + 12345u;
    px[i] = std::uint8_t(seed >> 24);
    px[i + 1] = std::uint8_t(seed >> 16);
    px[i + 2] = std::uint8_t(seed >> 8);
    px[i + 3] = 255;
  }
  return ui::Image::imageWithCGImage(
      cg::Bitmap::create(side, side, side * 4, cg::BitmapDisplayAlpha, std::move(px)));
}

const ui::ImagePtr& image(std::size_t side) {
  static const ui::ImagePtr one = noiseImage(1024), four = noiseImage(2048);
  return side == 1024 ? one : four;
}

void BM_BoxBlur(benchmark::State& state) {
  const auto& img = image(std::size_t(state.range(0)));
  const double radius = double(state.range(1));
  for (auto _ : state) {
    auto out = TQImageEffect::TQ_imageByBlurRadius(*img, radius, std::nullopt, 0, 1, nullptr);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_BoxBlur)
    ->ArgsProduct({{1024, 2048}, {20, 40, 60}})
    ->ArgNames({"side", "radius"})
    ->Unit(benchmark::kMillisecond);

// The blur and the saturation matrix together, as the presets run them.
void BM_BlurLightPreset(benchmark::State& state) {
  const auto& img = image(std::size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(TQImageEffect::TQ_imageByBlurLight(*img));
}
BENCHMARK(BM_BlurLightPreset)->Arg(1024)->Arg(2048)->ArgName("side")->Unit(benchmark::kMillisecond);

// Baseline: a separable Gaussian (sigma = radius / 2, kernel out to 3 sigma) with edge extension,
// on the same premultiplied pixels.
void gaussian(const std::uint8_t* src, std::uint8_t* dst, std::size_t w, std::size_t h,
              double radius) {
  const double sigma = radius / 2;
  const int k = int(std::ceil(3 * sigma));
  std::vector<float> weights(std::size_t(2 * k + 1));
  float total = 0;
  for (int i = -k; i <= k; ++i)
    total += weights[std::size_t(i + k)] = float(std::exp(-i * i / (2 * sigma * sigma)));
  for (auto& wgt : weights) wgt /= total;
  std::vector<float> tmp(w * h * 4);
  auto clampi = [](long v, long hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        float s = 0;
        for (int i = -k; i <= k; ++i)
          s += weights[std::size_t(i + k)] *
               src[(y * w + std::size_t(clampi(long(x) + i, long(w) - 1))) * 4 + std::size_t(c)];
        tmp[(y * w + x) * 4 + std::size_t(c)] = s;
      }
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) {
        float s = 0;
        for (int i = -k; i <= k; ++i)
          s += weights[std::size_t(i + k)] *
               tmp[(std::size_t(clampi(long(y) + i, long(h) - 1)) * w + x) * 4 + std::size_t(c)];
        dst[(y * w + x) * 4 + std::size_t(c)] = std::uint8_t(std::lround(std::min(s, 255.0f)));
      }
}

void BM_BaselineSeparableGaussian(benchmark::State& state) {
  const auto& bitmap = image(1024)->CGImage();
  std::vector<std::uint8_t> out(bitmap->byteCount());
  for (auto _ : state) {
    gaussian(bitmap->bytes(), out.data(), bitmap->width(), bitmap->height(),
             double(state.range(0)));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * 1024 * 1024);
}
BENCHMARK(BM_BaselineSeparableGaussian)
    ->Arg(20)
    ->Arg(60)
    ->ArgName("radius")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
