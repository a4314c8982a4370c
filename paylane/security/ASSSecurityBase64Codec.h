// The security SDK's base64 codec, class operations only: the standard alphabet (always padded)
// and the URL-safe one (padding chosen by the caller), over bytes, data and ASCII text. Decoding
// skips white space, stops at the first "=" and refuses anything malformed: a character outside
// the alphabet, a single left-over character, padding that is wrongly counted or (for the standard
// forms) missing, anything but white space after the padding, and set bits beyond the last whole
// byte. Encoding no bytes gives nothing. A thin face over the shared codec, not another codec.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

class ASSSecurityBase64Codec {
 public:
  // Standard alphabet. The data forms give ASCII bytes.
  static std::optional<ns::Data> encodeData(const ns::Data& data);
  static std::optional<ns::Data> decodeData(const ns::Data& data);
  // `bytes` may be null only with length 0.
  static std::optional<ns::Data> encodeBytes(const void* bytes, std::size_t length);
  static std::optional<ns::Data> decodeBytes(const void* bytes, std::size_t length);
  static std::optional<std::string> stringByEncodingData(const ns::Data& data);
  static std::optional<std::string> stringByEncodingBytes(const void* bytes, std::size_t length);
  static std::optional<ns::Data> decodeString(std::string_view string);

  // URL-safe alphabet; padding on encoding only when asked, optional on decoding.
  static std::optional<ns::Data> webSafeEncodeData(const ns::Data& data, bool padded);
  static std::optional<ns::Data> webSafeDecodeData(const ns::Data& data);
  static std::optional<ns::Data> webSafeEncodeBytes(const void* bytes, std::size_t length,
                                                    bool padded);
  static std::optional<ns::Data> webSafeDecodeBytes(const void* bytes, std::size_t length);
  static std::optional<std::string> stringByWebSafeEncodingData(const ns::Data& data, bool padded);
  static std::optional<std::string> stringByWebSafeEncodingBytes(const void* bytes,
                                                                 std::size_t length, bool padded);
  static std::optional<ns::Data> webSafeDecodeString(std::string_view string);
};
