// The platform server's scrambled body (gzip of the scrambled base64 of JSON), read from the
// wire: any bytes give a value or nil. The first byte picks what the rest is: the body itself,
// the scrambled text inside the gzip member, or a JSON value whose coded body, in a reply's form,
// must decode back to an equal value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/foundation/Gzip.h"
#include "platform/foundation/Json.h"
#include "platformsdk/core/DecodeGzipBase64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0] % 3;
  ns::Data rest(data + 1, data + size);
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (mode == 0) {
    (void)DecodeGzipBase64::decodingJSON(rest);
  } else if (mode == 1) {
    (void)DecodeGzipBase64::unscrambleText(text);
    if (auto zipped = ns::gzip(rest)) (void)DecodeGzipBase64::decodingJSON(*zipped);
  } else {
    ns::Value value = ns::JSONSerialization::JSONObjectWithData(text, 0, nullptr);
    if (value.isNil()) return 0;
    auto coded = DecodeGzipBase64::codingJSON(value);
    if (!coded) return 0;
    // A request's base64 is cut into lines, which a reply may not carry: the reply form of the
    // same value is the unbroken base64, scrambled and gzipped again.
    auto inflated = ns::gunzip(*coded);
    if (!inflated) std::abort();
    auto units = DecodeGzipBase64::unscrambleText(std::string(inflated->begin(), inflated->end()));
    if (!units) std::abort();
    std::string base64;
    for (char16_t unit : *units)
      if (unit != '\r' && unit != '\n') base64.push_back(static_cast<char>(unit));
    std::string scrambled = DecodeGzipBase64::scrambleText(base64);
    auto reply = ns::gzip(ns::Data(scrambled.begin(), scrambled.end()));
    if (!reply || !(DecodeGzipBase64::decodingJSON(*reply) == value)) std::abort();
  }
  return 0;
}
