// Compression with zlib: gzip members (with their CRC-32 check), raw deflate streams and CRC-32.
// Inflating is always bounded: a stream that expands past the caller's cap fails without
// allocating past it. Not an archive reader (no file names, no tar).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/foundation/Data.h"

namespace ns {

using ByteSpan = std::span<const std::uint8_t>;

// zlib's default level (6); 0 stores, 9 compresses most.
inline constexpr int kDefaultCompression = -1;
// Default cap on inflated output: larger than any body or file the system reads in one piece.
inline constexpr std::size_t kDefaultInflateLimit = 64u << 20;

// Why a call failed: zlib's return code (Z_DATA_ERROR, Z_BUF_ERROR for truncated input, ...)
// and a short text. `tooLarge` is set when the output cap was reached.
struct ZError {
  int code = 0;
  bool tooLarge = false;
  std::string message;
};

// A gzip member (window bits 31, memory level 8, default strategy) of `input`; an empty input
// gives a valid member of nothing. nullopt only when zlib fails.
std::optional<Data> gzip(ByteSpan input, int level = kDefaultCompression, ZError* error = nullptr);

// The inflated content of one or more gzip members, or of a zlib stream (the header is
// detected). Truncated, corrupt or trailing-garbage input, a CRC or length mismatch, and output
// beyond `maxSize` bytes all give nullopt.
std::optional<Data> gunzip(ByteSpan input, std::size_t maxSize = kDefaultInflateLimit,
                           ZError* error = nullptr);

// Raw deflate (no header, no check value) and its inverse, bounded the same way.
std::optional<Data> deflateRaw(ByteSpan input, int level = kDefaultCompression,
                               ZError* error = nullptr);
std::optional<Data> inflateRaw(ByteSpan input, std::size_t maxSize = kDefaultInflateLimit,
                               ZError* error = nullptr);

// CRC-32 (the gzip and PNG polynomial); pass the previous result to continue a running value.
std::uint32_t crc32(ByteSpan input, std::uint32_t crc = 0);

}  // namespace ns
