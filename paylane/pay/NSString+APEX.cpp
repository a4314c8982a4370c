/*
 * Stateless text helpers that parse JSON, percent-encode, draw random identifiers and split order
 * strings; the two parsers take a loosely typed value and return an empty one when it holds no
 * string.
 */
#include <vector>

#include "paylane/pay/NSString+APEX.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/TextUtils.h"
#include "platform/security/Random.h"

namespace APEX {

ns::Value objectWithString(const ns::Value& text) {
  const std::string* s = text.asString();
  if (!s) return {};
  return ns::JSONSerialization::JSONObjectWithData(*s, ns::JSONReadingMutableContainers);
}

std::string urlStrWithUnencode(const std::string& text) {
  return ns::percentEncode(text, ns::AllowedCharacters::unreserved());
}

std::string randomNumWithCount(int count) {
  // Drawn from the secure source, never a clock-seeded one: two calls in the same instant must
  // not give the same device id.
  static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  // 36 counts the alphabet's characters without its closing NUL, so both must change together; a
  // count of zero or less gives an empty string.
  for (int i = 0; i < count; ++i) out += kAlphabet[cc::randomUniform(36)];
  return out;
}

ns::Value parseOrder(const ns::Value& order) {
  const std::string* text = order.asString();
  if (!text) return {};
  ns::Dictionary params;
  for (const std::string& piece : ns::text::componentsSeparatedBy(*text, "&")) {
    auto parts = ns::text::componentsSeparatedBy(piece, "=");
    if (parts.size() < 2) continue;
    std::string value;
    for (char c : parts[1])
      if (c != '"') value += c;
    // Tested after the quotes are stripped, so a="1"&b=""&c yields only a with 1; text without
    // usable pairs still returns a dictionary, an empty one.
    if (parts[0].empty() || value.empty()) continue;
    params.setObject(parts[0], ns::Value(std::move(value)));
  }
  return ns::Value(std::move(params));
}

}  // namespace APEX
