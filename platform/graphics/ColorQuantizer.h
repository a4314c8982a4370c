// Picks a palette of at most N colours for a set of pixels (median cut over a 5-bit-per-channel
// histogram, each box represented by the mean of its pixels) and maps colours to their nearest
// palette entry through a lookup table. For writers of palette formats such as GIF; transparency is
// the caller's business (only the colours it adds count).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace cg {

class ColorQuantizer {
 public:
  struct RGB {
    std::uint8_t r = 0, g = 0, b = 0;
  };

  // Counts one pixel.
  void add(std::uint8_t r, std::uint8_t g, std::uint8_t b) { ++histogram_[binOf(r, g, b)]; }
  // Builds the palette (at most maxColors, at least 1 entry) and the lookup table.
  void build(std::size_t maxColors);
  const std::vector<RGB>& palette() const { return palette_; }
  // The palette index for a colour; valid after build.
  std::uint8_t indexOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
    return lookup_[binOf(r, g, b)];
  }

 private:
  static std::size_t binOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (std::size_t(r >> 3) << 10) | (std::size_t(g >> 3) << 5) | std::size_t(b >> 3);
  }
  std::array<std::uint32_t, 32768> histogram_{};
  std::vector<RGB> palette_;
  std::vector<std::uint8_t> lookup_;
};

}  // namespace cg
