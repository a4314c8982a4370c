/*
 * Splits an animated PNG held in memory into frames that can each be written out as an ordinary
 * PNG. One walk records the chunks and checks the animation's sequence numbers; a second pass
 * sorts them into data belonging to a frame and chunks that all frames share. Rebuilding joins the
 * signature, the shared chunks and one frame's data. Only offsets are stored, so the buffer that
 * was parsed must also be the one passed for rebuilding. A file that can be walked but fails an
 * animation check still yields its header, with no frames.
 */
#include "image/TQPNGInfo.h"

#include <zlib.h>

#include <cstring>

#include "platform/graphics/Bitmap.h"

namespace {

constexpr std::uint32_t kIHDR = TQFourCC("IHDR"), kIDAT = TQFourCC("IDAT"), kIEND = TQFourCC("IEND"),
                        kacTL = TQFourCC("acTL"), kfcTL = TQFourCC("fcTL"), kfdAT = TQFourCC("fdAT");
const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) { return std::uint16_t((p[0] << 8) | p[1]); }
void put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}

// Accepts a chunk list only if it starts with IHDR, ends with IEND, has one acTL and one unbroken
// run of IDAT, and has data right after each fcTL. That last rule, with the one that fdAT must
// follow fcTL or fdAT, keeps a frame's data chunks adjacent, which rebuildFrame relies on when it
// counts up from chunkIndex.
bool validOrder(const std::vector<TQPNGChunk>& chunks) {
  std::size_t n = chunks.size();
  if (n == 0 || chunks[0].fourcc != kIHDR || chunks[n - 1].fourcc != kIEND) return false;
  int acTL = 0, fcTL = 0, idatRuns = 0, idat = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t t = chunks[i].fourcc;
    if (t == kIHDR && i != 0) return false;
    if (t == kIEND && i != n - 1) return false;
    if (t == kacTL) ++acTL;
    if (t == kIDAT) {
      ++idat;
      if (i == 0 || chunks[i - 1].fourcc != kIDAT) ++idatRuns;
    }
    if (t == kfcTL) {
      ++fcTL;
      if (i + 1 >= n || (chunks[i + 1].fourcc != kfdAT && chunks[i + 1].fourcc != kIDAT)) return false;
    }
    if (t == kfdAT && (i == 0 || (chunks[i - 1].fourcc != kfdAT && chunks[i - 1].fourcc != kfcTL))) return false;
  }
  return acTL == 1 && idatRuns == 1 && idat >= 1 && fcTL >= 1;
}

}  // namespace

std::optional<TQPNGInfo> TQPNGInfo::create(const std::uint8_t* b, std::size_t size) {
  if (!b || size < 32 || std::memcmp(b, kSignature, 8) != 0) return std::nullopt;
  TQPNGInfo info;
  bool bad = false;
  std::uint32_t acTLFrames = 0, fcTLCount = 0, nextSequence = 0;
  std::uint64_t offset = 8;
  while (offset + 12 <= size) {
    std::uint32_t length = be32(b + offset);
    // The standard caps chunk lengths at 2^31 - 1; bounds are computed in 64 bits so nothing wraps.
    if (length > 0x7FFFFFFFu || offset + std::uint64_t(length) + 12 > size || offset > 0xFFFFFFFFu)
      return std::nullopt;
    TQPNGChunk c;
    c.offset = std::uint32_t(offset);
    c.fourcc = be32(b + offset + 4);
    c.length = length;
    c.crc = be32(b + offset + 8 + length);
    info.chunks.push_back(c);
    const std::uint8_t* data = b + offset + 8;
    if (c.fourcc == kacTL) {
      if (length == 8) {
        acTLFrames = be32(data);
        info.loopCount = be32(data + 4);
      } else {
        bad = true;
      }
    } else if (c.fourcc == kfcTL || c.fourcc == kfdAT) {
      if (c.fourcc == kfcTL) {
        if (length != 26)
          bad = true;
        else
          ++fcTLCount;
      }
      // fcTL and fdAT share one sequence that starts at 0 and rises by one in file order: fcTL 0,
      // fdAT 1, fcTL 2, fdAT 3. A gap, repeat or swap rejects the whole animation.
      if (length <= 4 || be32(data) != nextSequence)
        bad = true;
      else
        ++nextSequence;
    }
    offset += std::uint64_t(length) + 12;
    if (c.fourcc == kIEND) break;
  }
  if (info.chunks.size() < 3 || info.chunks[0].fourcc != kIHDR || info.chunks[0].length != 13) return std::nullopt;
  const std::uint8_t* ihdr = b + info.chunks[0].offset + 8;
  info.width = be32(ihdr);
  info.height = be32(ihdr + 4);
  info.bitDepth = ihdr[8];
  info.colorType = ihdr[9];
  info.compression = ihdr[10];
  info.filter = ihdr[11];
  info.interlace = ihdr[12];

  if (bad || acTLFrames != fcTLCount || acTLFrames < 1 || !validOrder(info.chunks)) return info;
  // An oversized canvas is not animated here either: the still path then refuses it.
  if (!cg::checkedRowBytes(info.width, info.height)) return info;

  // Filled apart from info, so that an early return for one unusable frame leaves info.frames
  // empty rather than half full.
  std::vector<TQPNGFrame> frames;
  bool insertSet = false;
  for (std::uint32_t i = 0; i < info.chunks.size(); ++i) {
    const TQPNGChunk& c = info.chunks[i];
    if (c.fourcc == kfcTL) {
      const std::uint8_t* d = b + c.offset + 8;
      TQPNGFrame f;
      f.chunkIndex = i + 1;
      f.sequence = be32(d);
      f.width = be32(d + 4);
      f.height = be32(d + 8);
      f.xOffset = be32(d + 12);
      f.yOffset = be32(d + 16);
      f.delayNum = be16(d + 20);
      f.delayDen = be16(d + 22);
      f.disposeOp = d[24];
      f.blendOp = d[25];
      // A frame must be non-empty and lie inside the canvas.
      if (f.width == 0 || f.height == 0 || std::uint64_t(f.xOffset) + f.width > info.width ||
          std::uint64_t(f.yOffset) + f.height > info.height)
        return info;
      // An fcTL directly before IDAT makes the default image the first frame as well; otherwise
      // the IDAT data is left out of the rebuilt frames.
      if (frames.empty() && i + 1 < info.chunks.size() && info.chunks[i + 1].fourcc == kIDAT)
        info.firstFrameIsDefaultImage = true;
      frames.push_back(f);
    } else if (c.fourcc == kfdAT) {
      if (!frames.empty()) {
        frames.back().chunkCount++;
        frames.back().chunkSize += c.length + 12;
      }
    } else if (c.fourcc == kIDAT) {
      if (!insertSet) {
        // Position of the first IDAT: shared chunks before it go ahead of the frame data when
        // rebuilding, later ones go after it.
        info.sharedInsertIndex = i;
        insertSet = true;
      }
      if (info.firstFrameIsDefaultImage && frames.size() == 1) {
        frames[0].chunkCount++;
        frames[0].chunkSize += c.length + 12;
      }
    } else if (c.fourcc != kacTL) {
      // acTL is left out: a rebuilt frame is a plain PNG.
      info.sharedChunkIndexes.push_back(i);
      info.sharedChunkSize += c.length + 12;
    }
  }
  info.frames = std::move(frames);
  return info;
}

ns::Data TQPNGInfo::rebuildFrame(const std::uint8_t* b, std::size_t size, std::size_t index) const {
  if (index >= frames.size()) return {};
  const TQPNGFrame& f = frames[index];
  bool defaultImage = index == 0 && firstFrameIsDefaultImage;
  // Each fdAT loses its 4-byte sequence number on becoming an IDAT, so one with length 104 takes
  // 116 bytes in the source and 112 here. A default image's IDAT chunks are copied whole.
  std::uint64_t total = 8 + std::uint64_t(sharedChunkSize) + f.chunkSize - (defaultImage ? 0 : 4ull * f.chunkCount);
  if (total > size + 64) return {};
  ns::Data out(kSignature, kSignature + 8);
  out.reserve(std::size_t(total));
  auto writeFrameData = [&]() {
    for (std::uint32_t k = 0; k < f.chunkCount; ++k) {
      const TQPNGChunk& c = chunks[f.chunkIndex + k];
      const std::uint8_t* src = b + c.offset;
      if (c.fourcc == kfdAT) {
        std::uint32_t len = c.length - 4;
        std::size_t at = out.size();
        out.resize(at + 12 + len);
        put32(&out[at], len);
        put32(&out[at + 4], kIDAT);
        // Skips the source's length, type and sequence number, 4 bytes each. The checksum is then
        // computed anew, because it covers type and data and both have changed.
        std::memcpy(&out[at + 8], src + 12, len);
        put32(&out[at + 8 + len], std::uint32_t(crc32(0, &out[at + 4], len + 4)));
      } else {
        out.insert(out.end(), src, src + c.length + 12);
      }
    }
  };
  bool written = false;
  for (std::uint32_t idx : sharedChunkIndexes) {
    if (!written && idx >= sharedInsertIndex) {
      writeFrameData();
      written = true;
    }
    const TQPNGChunk& c = chunks[idx];
    const std::uint8_t* src = b + c.offset;
    std::size_t at = out.size();
    out.insert(out.end(), src, src + c.length + 12);
    if (c.fourcc == kIHDR) {
      put32(&out[at + 8], f.width);
      put32(&out[at + 12], f.height);
      // The checksum spans the 4 type bytes and 13 data bytes, and the frame's size has just
      // replaced the canvas size in them.
      put32(&out[at + 8 + 13], std::uint32_t(crc32(0, &out[at + 4], 17)));
    }
  }
  // IEND is a shared chunk and comes after the first IDAT, so for frames found by create the loop
  // has already written the data.
  if (!written) writeFrameData();
  return out;
}
