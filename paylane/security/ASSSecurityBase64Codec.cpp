/*
 * Encodes and decodes base64 for the security SDK by choosing options for the shared codec. The
 * public methods differ only in input type, output type, alphabet and padding, and they funnel
 * into two helpers: encodeText for encoding and decodeText for decoding. No state is kept between
 * calls, and absence of a value is the only failure signal.
 */
#include "paylane/security/ASSSecurityBase64Codec.h"

#include "platform/foundation/Base64.h"

namespace {

using ns::base64::Alphabet;

// One byte "M" becomes "TQ==" when padded and "TQ" when not. The alphabets differ only in their
// last two characters: the bytes FB FF give "+/8=" in the standard one and "-_8=" in the URL-safe
// one.
std::optional<std::string> encodeText(const void* bytes, std::size_t length, Alphabet alphabet,
                                      bool padded) {
  // Empty input is refused along with null, so a caller cannot tell the two apart from the result.
  if (length == 0 || !bytes) return std::nullopt;
  ns::base64::EncodeOptions options;
  options.alphabet = alphabet;
  options.padded = padded;
  return ns::base64::encode(std::string_view(static_cast<const char*>(bytes), length), options);
}

std::optional<ns::Data> encodeToData(const void* bytes, std::size_t length, Alphabet alphabet,
                                     bool padded) {
  auto text = encodeText(bytes, length, alphabet, padded);
  if (!text) return std::nullopt;
  // Copies the characters one for one into bytes, with no terminating zero.
  return ns::Data(text->begin(), text->end());
}

std::optional<ns::Data> decodeText(std::string_view text, Alphabet alphabet) {
  ns::base64::DecodeOptions options;
  options.alphabet = alphabet;
  // Padding strictness follows from the alphabet, not from the caller: "TQ" decodes in the
  // URL-safe form but is refused in the standard one, which needs "TQ==".
  options.padding = alphabet == Alphabet::Standard ? ns::base64::Padding::Required
                                                   : ns::base64::Padding::Optional;
  options.ignoreWhitespace = true;
  return ns::base64::decode(text, options);
}

std::optional<ns::Data> decodeBytesAs(const void* bytes, std::size_t length, Alphabet alphabet) {
  // Only a null pointer with a positive length is refused here. Null with length 0 is a valid
  // empty view and goes on to the codec, unlike in encodeText, which gives nothing for length 0.
  if (length > 0 && !bytes) return std::nullopt;
  return decodeText(std::string_view(static_cast<const char*>(bytes), length), alphabet);
}

// The view borrows the data's storage, so it must not outlive the data. The callers below use it
// within a single call.
std::string_view textOf(const ns::Data& data) {
  return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace

std::optional<ns::Data> ASSSecurityBase64Codec::encodeData(const ns::Data& data) {
  return encodeToData(data.data(), data.size(), Alphabet::Standard, true);
}
std::optional<ns::Data> ASSSecurityBase64Codec::decodeData(const ns::Data& data) {
  return decodeText(textOf(data), Alphabet::Standard);
}
std::optional<ns::Data> ASSSecurityBase64Codec::encodeBytes(const void* bytes, std::size_t length) {
  return encodeToData(bytes, length, Alphabet::Standard, true);
}
std::optional<ns::Data> ASSSecurityBase64Codec::decodeBytes(const void* bytes, std::size_t length) {
  return decodeBytesAs(bytes, length, Alphabet::Standard);
}
std::optional<std::string> ASSSecurityBase64Codec::stringByEncodingData(const ns::Data& data) {
  return encodeText(data.data(), data.size(), Alphabet::Standard, true);
}
std::optional<std::string> ASSSecurityBase64Codec::stringByEncodingBytes(const void* bytes,
                                                                         std::size_t length) {
  return encodeText(bytes, length, Alphabet::Standard, true);
}
std::optional<ns::Data> ASSSecurityBase64Codec::decodeString(std::string_view string) {
  return decodeText(string, Alphabet::Standard);
}

// The padded flag matters only when the input length is not a multiple of three; three bytes fill
// four characters exactly and need no "=" either way.
std::optional<ns::Data> ASSSecurityBase64Codec::webSafeEncodeData(const ns::Data& data,
                                                                  bool padded) {
  return encodeToData(data.data(), data.size(), Alphabet::UrlSafe, padded);
}
std::optional<ns::Data> ASSSecurityBase64Codec::webSafeDecodeData(const ns::Data& data) {
  return decodeText(textOf(data), Alphabet::UrlSafe);
}
std::optional<ns::Data> ASSSecurityBase64Codec::webSafeEncodeBytes(const void* bytes,
                                                                   std::size_t length,
                                                                   bool padded) {
  return encodeToData(bytes, length, Alphabet::UrlSafe, padded);
}
std::optional<ns::Data> ASSSecurityBase64Codec::webSafeDecodeBytes(const void* bytes,
                                                                   std::size_t length) {
  return decodeBytesAs(bytes, length, Alphabet::UrlSafe);
}
std::optional<std::string> ASSSecurityBase64Codec::stringByWebSafeEncodingData(const ns::Data& data,
                                                                               bool padded) {
  return encodeText(data.data(), data.size(), Alphabet::UrlSafe, padded);
}
std::optional<std::string> ASSSecurityBase64Codec::stringByWebSafeEncodingBytes(const void* bytes,
                                                                                std::size_t length,
                                                                                bool padded) {
  return encodeText(bytes, length, Alphabet::UrlSafe, padded);
}
// Accepts the output of the web-safe encoders whether or not they were asked to pad, so the reader
// need not know which was used.
std::optional<ns::Data> ASSSecurityBase64Codec::webSafeDecodeString(std::string_view string) {
  return decodeText(string, Alphabet::UrlSafe);
}
