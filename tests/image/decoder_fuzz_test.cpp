// Bounded randomized run of the decoder's fuzzing step over mutated valid images (a fixed seed, so a
// failure reproduces). The same step runs unbounded under libFuzzer (bench/imagedecode/fuzz).
#include <gtest/gtest.h>

#include <random>

#include "platform/graphics/ImageDestination.h"
#include "tests/image/decoder_apng_builder.h"
#include "tests/image/decoder_fuzz_target.h"

namespace {

using fixtures::Pixels;

// One small valid file per format or variant, so that mutations start from input that gets past
// the type check and reaches the format's parser. The order and number of entries decide which
// file an iteration mutates.
std::vector<ns::Data> seeds() {
  Pixels p = Pixels::filled(6, 5, 10, 200, 30, 180);
  auto bitmap = cg::Bitmap::create(6, 5, 24, cg::ImageAlphaLast, std::vector<std::uint8_t>(p.rgba));
  auto icon =
      cg::Bitmap::create(16, 16, 64, cg::ImageAlphaLast,
                         std::vector<std::uint8_t>(Pixels::filled(16, 16, 1, 2, 3, 90).rgba));
  return {
      *imageio::encodeTIFF({bitmap, bitmap}),
      *imageio::encodeJPEG2000(bitmap, 0.8),
      *imageio::encodeJPEG2000(bitmap, 1),
      *imageio::encodeBMP(bitmap),
      *imageio::encodeICO({bitmap, icon}),
      *imageio::encodeICNS({icon}),
      apng::build(6, 5,
                  {{p},
                   {Pixels::filled(3, 2, 1, 2, 3), 1, 1, 1, 10, 1, 1},
                   {Pixels::filled(6, 5, 9, 9, 9), 0, 0, 0, 0, 2, 0}}),
      fixtures::png(p, true, true),
      fixtures::jpeg(Pixels::filled(16, 16, 80, 90, 100), 80, true),
      fixtures::gif(
          4, 4,
          {fixtures::solidGifFrame(0, 0, 4, 4, 0), fixtures::solidGifFrame(1, 1, 2, 2, 1, 5, 3, 1)},
          2),
  };
}

TEST(DecoderFuzzTest, MutatedImagesNeverCrash) {
  decoderfuzz::limitPixels();
  std::mt19937 rng(20260101);
  auto corpus = seeds();
  // The unchanged files run first, which separates a failure on valid input from one caused by a
  // mutation.
  for (const auto& s : corpus) decoderfuzz::run(s.data(), s.size());
  for (int iteration = 0; iteration < 1500; ++iteration) {
    // A copy, so edits do not pile up in the corpus from one iteration to the next.
    ns::Data d = corpus[std::size_t(iteration) % corpus.size()];
    int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits && !d.empty(); ++e) {
      // The loop condition keeps d non-empty, so the remainder is defined and the position valid.
      // An added or removed draw from rng shifts the later mutations.
      std::size_t at = rng() % d.size();
      switch (rng() % 5) {
        case 0: d[at] = std::uint8_t(rng()); break;
        case 1: d[at] ^= std::uint8_t(1u << (rng() % 8)); break;
        // Cuts the tail but keeps at least one byte.
        case 2: d.resize(at + 1); break;
        case 3: d.insert(d.begin() + long(at), std::uint8_t(rng())); break;
        case 4:  // a big-endian length or size field made extreme
          for (std::size_t k = 0; k < 4 && at + k < d.size(); ++k) d[at + k] = (rng() % 2) ? 0xFF : 0x00;
          break;
      }
    }
    decoderfuzz::run(d.data(), d.size());
  }
  // The pixel cap is shared state, so it is raised again from 1,048,576 to 67,108,864 for tests
  // that run later in the same process.
  cg::setMaxImagePixels(std::uint64_t(8192) * 8192);
}

}  // namespace
