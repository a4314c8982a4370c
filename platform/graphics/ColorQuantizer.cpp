/*
 * Turns the pixel counts gathered by add into a palette and a table of nearest entries. The build
 * starts from one box around the used bins and keeps cutting boxes in two until there are enough
 * or none can be cut. Each box then yields its weighted mean colour, and each used bin is matched
 * to the closest of these. The histogram is only read, so build can run again with another limit,
 * but colours added later need a new build before they are looked up.
 */
#include "platform/graphics/ColorQuantizer.h"

#include <algorithm>
#include <limits>

namespace cg {

namespace {

struct Box {
  int lo[3], hi[3];  // inclusive bin bounds per channel (r, g, b)
  std::uint64_t count = 0;
};

// Must pack the channels as binOf in the header does, since both index the same histogram.
inline std::size_t bin(int r, int g, int b) {
  return (std::size_t(r) << 10) | (std::size_t(g) << 5) | std::size_t(b);
}

template <typename F>
void forEachBin(const Box& box, F f) {
  for (int r = box.lo[0]; r <= box.hi[0]; ++r)
    for (int g = box.lo[1]; g <= box.hi[1]; ++g)
      for (int b = box.lo[2]; b <= box.hi[2]; ++b) f(r, g, b);
}

// Shrinks the box to the bins that hold pixels and counts them; false when it holds none.
bool shrink(Box& box, const std::array<std::uint32_t, 32768>& h) {
  // The bounds start inside out, so the first bin with pixels sets both ends.
  int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  std::uint64_t count = 0;
  forEachBin(box, [&](int r, int g, int b) {
    std::uint32_t n = h[bin(r, g, b)];
    if (!n) return;
    count += n;
    const int v[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], v[c]);
      hi[c] = std::max(hi[c], v[c]);
    }
  });
  if (!count) return false;
  for (int c = 0; c < 3; ++c) box.lo[c] = lo[c], box.hi[c] = hi[c];
  box.count = count;
  return true;
}

// Ties go to the earlier channel, red before green before blue.
int longestAxis(const Box& box) {
  int axis = 0;
  for (int c = 1; c < 3; ++c)
    if (box.hi[c] - box.lo[c] > box.hi[axis] - box.lo[axis]) axis = c;
  return axis;
}

}  // namespace

void ColorQuantizer::build(std::size_t maxColors) {
  // Palette indexes are stored in one byte, hence the limit of 256.
  maxColors = std::clamp<std::size_t>(maxColors, 1, 256);
  std::vector<Box> boxes;
  Box all{{0, 0, 0}, {31, 31, 31}, 0};
  if (shrink(all, histogram_)) boxes.push_back(all);
  while (boxes.size() < maxColors) {
    // Split the box with the most pixels spread over the widest range.
    std::size_t pick = boxes.size();
    std::uint64_t best = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const Box& b = boxes[i];
      const int axis = longestAxis(b);
      const std::uint64_t span = std::uint64_t(b.hi[axis] - b.lo[axis]);
      // If the longest axis spans one bin, the box is a single bin and cannot be cut.
      if (span == 0) continue;
      const std::uint64_t score = b.count * span;
      if (score > best) best = score, pick = i;
    }
    if (pick == boxes.size()) break;
    Box box = boxes[pick];
    const int axis = longestAxis(box);
    // Pixel counts per slice along the axis; cut where half the pixels lie below.
    std::vector<std::uint64_t> slices(std::size_t(box.hi[axis] - box.lo[axis] + 1));
    forEachBin(box, [&](int r, int g, int b) {
      const int v[3] = {r, g, b};
      slices[std::size_t(v[axis] - box.lo[axis])] += histogram_[bin(r, g, b)];
    });
    std::uint64_t below = 0;
    int cut = box.lo[axis];
    // Stops short of the last slice so that the upper half is never empty. With slices of 10, 50
    // and 40 pixels, 10 is under half and 60 is not, so the cut falls after the second.
    for (std::size_t i = 0; i + 1 < slices.size(); ++i) {
      below += slices[i];
      cut = box.lo[axis] + int(i);
      if (below * 2 >= box.count) break;
    }
    Box lower = box, upper = box;
    lower.hi[axis] = cut;
    upper.lo[axis] = cut + 1;
    boxes.erase(boxes.begin() + std::ptrdiff_t(pick));
    if (shrink(lower, histogram_)) boxes.push_back(lower);
    if (shrink(upper, histogram_)) boxes.push_back(upper);
  }
  palette_.clear();
  for (const Box& box : boxes) {
    std::uint64_t sum[3] = {0, 0, 0}, n = 0;
    forEachBin(box, [&](int r, int g, int b) {
      const std::uint64_t c = histogram_[bin(r, g, b)];
      // A bin stands for the middle of its 8 values: bin 31 counts as 252.
      sum[0] += c * std::uint64_t(r * 8 + 4);
      sum[1] += c * std::uint64_t(g * 8 + 4);
      sum[2] += c * std::uint64_t(b * 8 + 4);
      n += c;
    });
    // n cannot be 0 here, because shrink lets no box without pixels through.
    palette_.push_back(
        {std::uint8_t(sum[0] / n), std::uint8_t(sum[1] / n), std::uint8_t(sum[2] / n)});
  }
  if (palette_.empty()) palette_.push_back({0, 0, 0});
  // Nearest entry for every bin that holds pixels (the only colours callers look up).
  lookup_.assign(histogram_.size(), 0);
  for (std::size_t i = 0; i < histogram_.size(); ++i) {
    if (!histogram_[i]) continue;
    const int r = int(i >> 10) * 8 + 4, g = int((i >> 5) & 31) * 8 + 4, b = int(i & 31) * 8 + 4;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t p = 0; p < palette_.size(); ++p) {
      const int dr = r - palette_[p].r, dg = g - palette_[p].g, db = b - palette_[p].b;
      const int d = dr * dr + dg * dg + db * db;
      // The strict comparison keeps the lower index when two entries are equally near.
      if (d < bestDistance) bestDistance = d, lookup_[i] = std::uint8_t(p);
    }
  }
}

}  // namespace cg
