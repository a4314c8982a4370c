// The animated-PNG chunk reader: walks a PNG file's chunks, checks the animation chunks and their order,
// and describes each frame so that it can be rebuilt as a standalone PNG file. Works on the caller's
// bytes without copying them. Not a pixel decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/foundation/Data.h"

struct TQPNGChunk {
  std::uint32_t offset = 0;  // of the chunk's length field
  std::uint32_t fourcc = 0;
  std::uint32_t length = 0;  // of the data
  std::uint32_t crc = 0;
};

struct TQPNGFrame {
  std::uint32_t chunkIndex = 0;  // first data chunk after the frame's fcTL
  std::uint32_t chunkCount = 0;
  std::uint32_t chunkSize = 0;  // sum of length + 12 of its data chunks
  std::uint32_t sequence = 0;
  std::uint32_t width = 0, height = 0, xOffset = 0, yOffset = 0;
  std::uint16_t delayNum = 0, delayDen = 0;
  std::uint8_t disposeOp = 0, blendOp = 0;
};

struct TQPNGInfo {
  std::uint32_t width = 0, height = 0;
  std::uint8_t bitDepth = 0, colorType = 0, compression = 0, filter = 0, interlace = 0;
  std::vector<TQPNGChunk> chunks;
  std::vector<TQPNGFrame> frames;  // empty for a plain PNG
  std::uint32_t loopCount = 0;
  std::vector<std::uint32_t> sharedChunkIndexes;
  std::uint32_t sharedChunkSize = 0;
  std::uint32_t sharedInsertIndex = 0;
  bool firstFrameIsDefaultImage = false;

  // nullopt when the bytes are not a PNG whose chunks can be walked. A PNG whose animation chunks are
  // missing, out of order, inconsistent or describe frames outside the canvas has no frames.
  static std::optional<TQPNGInfo> create(const std::uint8_t* bytes, std::size_t size);
  // Frame `index` as a PNG file of its own; empty when the index is out of range.
  ns::Data rebuildFrame(const std::uint8_t* bytes, std::size_t size, std::size_t index) const;
};

inline constexpr std::uint32_t TQFourCC(const char (&s)[5]) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}
