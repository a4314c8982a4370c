/*
 * Compresses a buffer into one gzip member held in memory. compressGZip first refuses sizes it
 * cannot handle, then hands the data to an installed replacement if there is one, and otherwise to
 * zlib. The replacement slot is shared by all callers, so it is read and written under one mutex.
 */
#include "paylane/rpc/DTGZipUtil.h"

#include <zlib.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/foundation/Log.h"
#include "platform/foundation/ProcessWide.h"

namespace {

std::mutex& compressorMutex() {
  static std::mutex m;
  return m;
}

// Lives for the process: the RPC queue may still compress while the process exits.
std::function<std::optional<ns::Data>(const ns::Data&)>& compressor() {
  static auto& fn = ns::processWide<std::function<std::optional<ns::Data>(const ns::Data&)>>();
  return fn;
}

std::optional<ns::Data> deflateGzip(const ns::Data& input) {
  static constexpr const char* kWhere = "+[DTGZipUtil compressGZip:]";
  z_stream stream{};
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  // Window bits 31 means 15 for the largest window plus 16 to ask for a gzip header and trailer
  // instead of zlib's own.
  int rc = deflateInit2(&stream, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) {
    ns::log(std::string(kWhere) + ": deflateInit2() failed with error " + std::to_string(rc));
    return std::nullopt;
  }
  ns::Data out;
  out.reserve(input.size() / 4);
  std::uint8_t chunk[1024];
  do {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    rc = deflate(&stream, Z_FINISH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      ns::log(std::string(kWhere) + ": deflate() failed with error " + std::to_string(rc));
      deflateEnd(&stream);
      return std::nullopt;
    }
    // avail_out is the space left over, so 1000 left of 1024 means 24 new bytes.
    out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
  } while (rc != Z_STREAM_END);
  deflateEnd(&stream);
  return out;
}

}  // namespace

std::optional<ns::Data> DTGZipUtil::compressGZip(const ns::Data& data) {
  // The upper bound keeps the size within zlib's 32-bit avail_in.
  if (data.empty() || data.size() >= (std::uint64_t{1} << 32)) return std::nullopt;
  {
    // A replacement runs with the lock held, so it must not call back into this class; zlib runs
    // after the lock is released.
    std::lock_guard lock(compressorMutex());
    if (compressor()) return compressor()(data);
  }
  return deflateGzip(data);
}

void DTGZipUtil::setCompressorForTesting(std::function<std::optional<ns::Data>(const ns::Data&)> fn) {
  std::lock_guard lock(compressorMutex());
  compressor() = std::move(fn);
}
