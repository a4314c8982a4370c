// gzip and zlib bodies from servers, raw deflate: inflating is bounded and corrupt input fails;
// what inflates must be what compressing it gives back.
#include <cstdint>
#include <cstdlib>

#include "platform/foundation/Gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ns::ByteSpan input(data, size);
  constexpr std::size_t kCap = 1u << 20;
  ns::ZError error;
  if (auto out = ns::gunzip(input, kCap, &error)) {
    if (out->size() > kCap) std::abort();
    auto again = ns::gzip(*out);
    if (!again) std::abort();
    auto back = ns::gunzip(*again, kCap);
    if (!back || *back != *out) std::abort();
  }
  if (auto out = ns::inflateRaw(input, kCap, &error)) {
    if (out->size() > kCap) std::abort();
  }
  (void)ns::crc32(input);
  return 0;
}
