// Base64 text of the device identifier's bytes: the standard alphabet with "=" padding and,
// when asked, a CR LF after every 64 characters when more follow. The identifier's 18-byte
// record gives exactly 24 characters. Not a decoder: see DVCIDBase64Codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"

class DVCIDTypeConvert {
 public:
  // The base64 text of `length` bytes; empty for no input.
  static std::string newBase64Encode(const std::uint8_t* bytes, std::size_t length,
                                     bool lineBreaks);
  // Base64 with line breaks on; nil for empty data.
  static std::optional<std::string> NSData2Base64(const ns::Data& data);
};
