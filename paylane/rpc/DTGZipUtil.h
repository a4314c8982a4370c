// gzip compression of request bodies before they go to the mobile gateway (best compression,
// gzip wrapper). Not a decompressor: replies are never compressed by the gateway.
#pragma once

#include <functional>
#include <optional>

#include "platform/foundation/Data.h"

class DTGZipUtil {
 public:
  // The gzip member of `data`; nullopt for empty input, input of 4 GiB or more, or a zlib failure
  // (which is logged).
  static std::optional<ns::Data> compressGZip(const ns::Data& data);

  // Tests replace the compressor to simulate a zlib failure; an empty function restores zlib.
  static void setCompressorForTesting(std::function<std::optional<ns::Data>(const ns::Data&)> fn);
};
