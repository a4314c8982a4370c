// Builds animated PNG files for tests: each frame is encoded by libpng (8-bit RGBA) and its image data
// is placed under the animation chunks, with fresh sequence numbers and CRCs. Cases that break the
// format are made by editing the chunk list before writing.
#pragma once

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/graphics/image_fixtures.h"

namespace apng {

struct Chunk {
  std::string type;
  ns::Data data;
};

struct FrameSpec {
  fixtures::Pixels pixels;
  std::uint32_t x = 0, y = 0;
  std::uint16_t delayNum = 1, delayDen = 10;
  std::uint8_t dispose = 0, blend = 0;
};

inline void put32(ns::Data& d, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) d.push_back(std::uint8_t(v >> s));
}
inline void put16(ns::Data& d, std::uint16_t v) {
  d.push_back(std::uint8_t(v >> 8));
  d.push_back(std::uint8_t(v));
}

// The IDAT payloads of a PNG file.
inline std::vector<ns::Data> idatOf(const ns::Data& png) {
  std::vector<ns::Data> out;
  std::size_t off = 8;
  while (off + 12 <= png.size()) {
    std::uint32_t len = (std::uint32_t(png[off]) << 24) | (png[off + 1] << 16) | (png[off + 2] << 8) | png[off + 3];
    if (std::memcmp(&png[off + 4], "IDAT", 4) == 0)
      out.emplace_back(png.begin() + long(off + 8), png.begin() + long(off + 8 + len));
    off += len + 12;
  }
  return out;
}

// The chunk list of an APNG. With `defaultImage`, frame 0's data is the IDAT; otherwise a separate
// hidden default image (`hidden`, canvas-sized) is written as IDAT before the first fcTL.
inline std::vector<Chunk> chunks(std::uint32_t width, std::uint32_t height, const std::vector<FrameSpec>& frames,
                                 std::uint32_t loops = 0, bool defaultImage = true,
                                 const fixtures::Pixels* hidden = nullptr) {
  std::vector<Chunk> out;
  ns::Data ihdr;
  put32(ihdr, width);
  put32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  out.push_back({"IHDR", ihdr});
  ns::Data actl;
  put32(actl, std::uint32_t(frames.size()));
  put32(actl, loops);
  out.push_back({"acTL", actl});
  std::uint32_t seq = 0;
  if (!defaultImage && hidden)
    for (auto& d : idatOf(fixtures::png(*hidden))) out.push_back({"IDAT", d});
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const FrameSpec& f = frames[i];
    ns::Data fctl;
    put32(fctl, seq++);
    put32(fctl, std::uint32_t(f.pixels.width));
    put32(fctl, std::uint32_t(f.pixels.height));
    put32(fctl, f.x);
    put32(fctl, f.y);
    put16(fctl, f.delayNum);
    put16(fctl, f.delayDen);
    fctl.push_back(f.dispose);
    fctl.push_back(f.blend);
    out.push_back({"fcTL", fctl});
    for (auto& d : idatOf(fixtures::png(f.pixels))) {
      if (i == 0 && defaultImage) {
        out.push_back({"IDAT", d});
      } else {
        ns::Data fdat;
        put32(fdat, seq++);
        fdat.insert(fdat.end(), d.begin(), d.end());
        out.push_back({"fdAT", fdat});
      }
    }
  }
  out.push_back({"IEND", {}});
  return out;
}

inline ns::Data write(const std::vector<Chunk>& chunks) {
  ns::Data out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (const auto& c : chunks) {
    put32(out, std::uint32_t(c.data.size()));
    std::size_t typeAt = out.size();
    out.insert(out.end(), c.type.begin(), c.type.end());
    out.insert(out.end(), c.data.begin(), c.data.end());
    put32(out, std::uint32_t(crc32(0, &out[typeAt], uInt(4 + c.data.size()))));
  }
  return out;
}

inline ns::Data build(std::uint32_t width, std::uint32_t height, const std::vector<FrameSpec>& frames,
                      std::uint32_t loops = 0) {
  return write(chunks(width, height, frames, loops));
}

}  // namespace apng
