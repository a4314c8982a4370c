/*
 * Compresses and expands whole in-memory buffers with zlib, in gzip or raw deflate form, and
 * computes CRC-32 checksums. The public functions only choose a window-bits value, which tells
 * zlib the container format, and hand over to the shared compress and decompress loops. Both loops
 * feed input in pieces that fit zlib's 32-bit counters and drain output through a fixed stack
 * buffer. Failures return an empty optional and fill the caller's ZError if one was given.
 */
#include "platform/foundation/Gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace ns {
namespace {

// In zlib's convention 15 is the largest window (32 KiB), adding 16 selects the gzip wrapper, and
// a negative value means raw deflate without header or checksum.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kRawWindowBits = -15;
constexpr int kAutoWindowBits = 15 + 32;  // gzip or zlib header
constexpr std::size_t kChunk = 16384;

// Prefers zlib's own message over the fallback. Passing a null stream forces the fallback, for
// errors that this code detects itself.
bool fail(ZError* error, int code, const z_stream* stream, std::string fallback,
          bool tooLarge = false) {
  if (error) {
    error->code = code;
    error->tooLarge = tooLarge;
    error->message = stream && stream->msg ? stream->msg : std::move(fallback);
  }
  return false;
}

// zlib counts in uInt; feed larger inputs in pieces.
uInt clampToUInt(std::size_t n) { return static_cast<uInt>(std::min<std::size_t>(n, UINT_MAX)); }

std::optional<Data> compress(ByteSpan input, int level, int windowBits, ZError* error) {
  // -1 is zlib's default level; 0 stores without compressing.
  if (level < -1 || level > 9) {
    fail(error, Z_STREAM_ERROR, nullptr, "invalid compression level");
    return std::nullopt;
  }
  z_stream stream{};
  int rc = deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) {
    fail(error, rc, &stream, "deflateInit2 failed");
    return std::nullopt;
  }
  Data out;
  // Only a starting capacity, capped at 64 MiB so a huge input does not claim its worst case up
  // front; the vector still grows when needed.
  out.reserve(std::min<std::size_t>(deflateBound(&stream, clampToUInt(input.size())), 1u << 26));
  const std::uint8_t* next = input.data();
  std::size_t left = input.size();
  std::uint8_t buffer[kChunk];
  do {
    if (stream.avail_in == 0 && left > 0) {
      stream.next_in = const_cast<Bytef*>(next);
      stream.avail_in = clampToUInt(left);
      next += stream.avail_in;
      left -= stream.avail_in;
    }
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    // `left` was already reduced above, so Z_FINISH goes out together with the last piece and
    // stays set until Z_STREAM_END, as zlib requires. Empty input finishes on the first call and
    // still yields a valid stream.
    rc = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) {
      fail(error, rc, &stream, "deflate failed");
      deflateEnd(&stream);
      return std::nullopt;
    }
    out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
  } while (rc != Z_STREAM_END);
  deflateEnd(&stream);
  return out;
}

std::optional<Data> decompress(ByteSpan input, std::size_t maxSize, int windowBits, ZError* error) {
  z_stream stream{};
  int rc = inflateInit2(&stream, windowBits);
  if (rc != Z_OK) {
    fail(error, rc, &stream, "inflateInit2 failed");
    return std::nullopt;
  }
  Data out;
  const std::uint8_t* next = input.data();
  std::size_t left = input.size();
  std::uint8_t buffer[kChunk];
  bool ok = false;
  for (;;) {
    if (stream.avail_in == 0 && left > 0) {
      stream.next_in = const_cast<Bytef*>(next);
      stream.avail_in = clampToUInt(left);
      next += stream.avail_in;
      left -= stream.avail_in;
    }
    stream.next_out = buffer;
    stream.avail_out = sizeof buffer;
    rc = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = sizeof buffer - stream.avail_out;
    // out.size() never exceeds maxSize, so the subtraction cannot wrap. With a limit of 10 and 8
    // bytes stored, a round that produces 3 fails before anything is appended.
    if (produced > maxSize - out.size()) {
      fail(error, Z_BUF_ERROR, nullptr, "inflated data exceeds the limit", true);
      break;
    }
    if (produced > 0) {
      // Grow geometrically but never past the cap.
      if (out.size() + produced > out.capacity()) {
        // The check above guarantees that the needed size fits within maxSize, so the outer min
        // trims only the doubling.
        out.reserve(std::min(maxSize, std::max(out.size() + produced, out.capacity() * 2)));
      }
      out.insert(out.end(), buffer, buffer + produced);
    }
    if (rc == Z_STREAM_END) {
      // Counts both the bytes zlib was given but did not use and those not yet handed to it.
      const std::size_t remaining = stream.avail_in + left;
      if (remaining == 0) {
        ok = true;
        break;
      }
      // Another gzip member may follow (as `gzip -d` reads concatenated members); anything
      // else after the end is refused.
      const std::uint8_t* rest = stream.next_in;
      // Raw deflate has no header by which to recognise another member, so any trailing byte is
      // refused there.
      if (windowBits == kRawWindowBits || stream.avail_in < 2 || rest[0] != 0x1f ||
          rest[1] != 0x8b) {
        fail(error, Z_DATA_ERROR, nullptr, "trailing data after the stream");
        break;
      }
      // Resets the decoder but leaves next_in and avail_in alone, so the next round starts at the
      // new member. Its output is appended to `out`, and maxSize limits all members together.
      inflateReset(&stream);
      continue;
    }
    // With a fresh output buffer, no progress means the input ran out mid-stream.
    if (rc == Z_BUF_ERROR) {
      fail(error, Z_BUF_ERROR, nullptr, "truncated input");
      break;
    }
    if (rc != Z_OK) {
      // Z_NEED_DICT is a positive status, not an error code, so a stream that wants a preset
      // dictionary is reported as a data error.
      fail(error, rc == Z_NEED_DICT ? Z_DATA_ERROR : rc, &stream, "corrupt input");
      break;
    }
  }
  // Every way out of the loop passes here, so the stream is released on failure too; partial
  // output is then discarded.
  inflateEnd(&stream);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace

std::optional<Data> gzip(ByteSpan input, int level, ZError* error) {
  return compress(input, level, kGzipWindowBits, error);
}

// Detects the header, so zlib-wrapped input is accepted as well as gzip.
std::optional<Data> gunzip(ByteSpan input, std::size_t maxSize, ZError* error) {
  return decompress(input, maxSize, kAutoWindowBits, error);
}

std::optional<Data> deflateRaw(ByteSpan input, int level, ZError* error) {
  return compress(input, level, kRawWindowBits, error);
}

std::optional<Data> inflateRaw(ByteSpan input, std::size_t maxSize, ZError* error) {
  return decompress(input, maxSize, kRawWindowBits, error);
}

// Pass the previous result as `crc` to continue a checksum over several buffers. Empty input
// returns `crc` unchanged; the loop then skips zlib's function, which would return its initial
// value for a null pointer.
std::uint32_t crc32(ByteSpan input, std::uint32_t crc) {
  uLong value = crc;
  const std::uint8_t* next = input.data();
  std::size_t left = input.size();
  while (left > 0) {
    const uInt piece = clampToUInt(left);
    value = ::crc32(value, next, piece);
    next += piece;
    left -= piece;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace ns
