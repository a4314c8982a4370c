// A base64 codec over the standard alphabet (padding written, and required when decoding) and the
// URL- and filename-safe one ("-" and "_"; padding optional both ways). The decoder skips white
// space, ends the data at the first "=", and refuses any other character outside the alphabet, a
// group the padding does not complete, and anything but white space and a second "=" after the
// first. Strings are read and written as ASCII. For other base64 texts use ns::base64.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Data.h"

class DVCIDBase64Codec {
 public:
  static ns::Data encodeData(const ns::Data& data);
  static std::optional<ns::Data> decodeData(const ns::Data& data);
  static ns::Data encodeBytes(const std::uint8_t* bytes, std::size_t length);
  static std::optional<ns::Data> decodeBytes(const std::uint8_t* bytes, std::size_t length);
  static std::string stringByEncodingData(const ns::Data& data);
  static std::string stringByEncodingBytes(const std::uint8_t* bytes, std::size_t length);
  static std::optional<ns::Data> decodeString(std::string_view text);

  static ns::Data webSafeEncodeData(const ns::Data& data, bool padded);
  static std::optional<ns::Data> webSafeDecodeData(const ns::Data& data);
  static ns::Data webSafeEncodeBytes(const std::uint8_t* bytes, std::size_t length, bool padded);
  static std::optional<ns::Data> webSafeDecodeBytes(const std::uint8_t* bytes, std::size_t length);
  static std::string stringByWebSafeEncodingData(const ns::Data& data, bool padded);
  static std::string stringByWebSafeEncodingBytes(const std::uint8_t* bytes, std::size_t length,
                                                  bool padded);
  static std::optional<ns::Data> webSafeDecodeString(std::string_view text);

  // The workers. `charset` is the 64-character alphabet.
  static ns::Data baseEncode(const std::uint8_t* bytes, std::size_t length,
                             std::string_view charset, bool padded);
  static std::optional<ns::Data> baseDecode(const std::uint8_t* bytes, std::size_t length,
                                            std::string_view charset, bool requirePadding);
  // Into a caller's buffer: the number of bytes written, 0 when the buffer is too small or the
  // input does not decode.
  static std::size_t baseEncode(const std::uint8_t* src, std::size_t srcLen, std::uint8_t* dest,
                                std::size_t destLen, std::string_view charset, bool padded);
  static std::size_t baseDecode(const std::uint8_t* src, std::size_t srcLen, std::uint8_t* dest,
                                std::size_t destLen, std::string_view charset, bool requirePadding);
};
