// gzip for the platform server's bodies: one gzip member out, a gzip or zlib stream in. Inflated
// output is capped, so a hostile reply cannot expand without limit. Stateless; any thread.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/foundation/Data.h"

class kptLFCGzipUtillity {
 public:
  // Larger than any reply the platform server sends (its longest lists are a few hundred KB).
  static constexpr std::size_t kMaxInflatedSize = 32u << 20;

  // A gzip member of the bytes; nil (with a log line) for empty input or a zlib failure.
  static std::optional<ns::Data> gzipData(const ns::Data& data);
  // The inflated bytes; empty input comes back unchanged; nil when the stream is not gzip or
  // zlib, is truncated or corrupt, or inflates past the cap.
  static std::optional<ns::Data> uncompressZippedData(const ns::Data& data);
};
