/*
 * Passes bytes to the base64 encoder, answering empty input itself with an empty text or nil.
 */
#include "paylane/identity/DVCIDTypeConvert.h"

#include <string_view>

#include "platform/foundation/Base64.h"

std::string DVCIDTypeConvert::newBase64Encode(const std::uint8_t* bytes, std::size_t length,
                                              bool lineBreaks) {
  if (!bytes || length == 0) return {};
  ns::base64::EncodeOptions options;
  options.lineBreaks = lineBreaks;
  return ns::base64::encode(std::string_view(reinterpret_cast<const char*>(bytes), length),
                            options);
}

std::optional<std::string> DVCIDTypeConvert::NSData2Base64(const ns::Data& data) {
  if (data.empty()) return std::nullopt;
  // Breaks need more than 64 characters, so they first appear at 49 input bytes.
  return newBase64Encode(data.data(), data.size(), true);
}
