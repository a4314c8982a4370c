/*
 * Gathers small text helpers that share a few private pieces. sdkBundlePath decides for both
 * getBundlePath and getImagePath whether the SDK bundle is used, so the two agree. wallSeconds
 * feeds the order number and the timestamp, md5String serves the login signature test, and the
 * pattern tests go through ns::icu::matches. createUUID is the one helper that stores something:
 * it reads the keychain first and writes only when no usable identifier is there.
 */
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Decimal.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Icu.h"
#include "platform/foundation/TextUtils.h"
#include "platform/foundation/Uuid.h"
#include "platform/security/Digest.h"
#include "platform/security/Random.h"
#include "platform/uikit/TextMetrics.h"
#include "platformsdk/uikit/NSString+URLEncode.h"
#include "platformsdk/uikit/TQKeyChain.h"

namespace URLEncode {

namespace {
// Names the keychain item that createUUID reads and writes. With a different key the identifiers
// already stored would not be found, and devices would be given new ones.
constexpr const char* kDeviceIdKey = "com.taviksdk.app.game";

std::optional<std::string> sdkBundlePath() {
  auto main = ns::Bundle::mainBundle();
  if (!main) return std::nullopt;
  auto path = main->pathForResource("TQSDK", "bundle");
  // An empty path counts as missing, so callers need to test only the optional.
  if (!path || path->empty()) return std::nullopt;
  return path;
}

double wallSeconds() {
  auto since = ns::Clock::current()->wallNow().time_since_epoch();
  return std::chrono::duration<double>(since).count();
}

// The commonly published RFC 5322 address pattern (dot-atom or quoted local part; domain labels,
// a bracketed IPv4 address or a general literal).
constexpr const char* kEmailPattern =
    "(?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[a-z0-9!#$%&'*+/"
    "=?^_`{|}~-]+)*|\"(?:[\\x01-\\x08\\x0b\\x0c\\x0e-\\x1f"
    "\\x21\\x23-\\x5b\\x5d-\\x7f]|\\\\[\\x01-\\x09\\x0b\\x0c\\x0e-\\x7f])*\")@(?:(?:[a-z0-9](?:[a-"
    "z0-9-]*[a-z0-9])?"
    "\\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\\[(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:"
    "25[0-5]|2[0-4]"
    "[0-9]|[01]?[0-9][0-9]?|[a-z0-9-]*[a-z0-9]:(?:[\\x01-\\x08\\x0b\\x0c\\x0e-\\x1f\\x21-"
    "\\x5a\\x53-\\x7f]|\\\\"
    "[\\x01-\\x09\\x0b\\x0c\\x0e-\\x7f])+)\\])";
}  // namespace

std::string getBundlePath() {
  if (auto path = sdkBundlePath()) return *path;
  auto main = ns::Bundle::mainBundle();
  return main ? main->bundlePath() : std::string();
}

std::shared_ptr<ns::Bundle> getSdkBundle() { return ns::Bundle::bundleWithPath(getBundlePath()); }

// The result is a resource name relative to the main bundle, not a full path; TQRefresh passes it
// to the main bundle's pathForResource.
std::string getImagePath(const std::string& name) {
  if (sdkBundlePath()) return ns::format("%@.bundle/%@", "TQSDK", name);
  return name;
}

std::string md5String(std::string_view text) {
  // The text ends at the first NUL, as a C string does: "ab", NUL, "cd" has the same digest as
  // "ab".
  auto nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  return cc::md5Hex(cc::ByteView(text));
}

std::string stringFromBytes(const std::uint8_t* bytes, long length) {
  // Tested before the cast below, where a negative length would turn into a huge unsigned one.
  if (!bytes || length <= 0) return {};
  return cc::hexString(cc::ByteView(bytes, static_cast<std::size_t>(length)));
}

// The field names, their order and the separators are all part of the digested text, so whoever
// makes the sign must build the same string. The comparison is exact, and md5String gives
// lower-case digits, so a sign in upper-case hex does not match.
bool isSignWithUserName(std::string_view sign, const std::string& userName,
                        const std::string& appkey, const std::string& sinceTime) {
  return sign ==
         md5String(ns::format("username=%@&appkey=%@&logintime=%@", userName, appkey, sinceTime));
}

bool isURL(std::string_view text) { return ns::icu::matches(text, "[a-zA-z]+://[^\\s]*"); }

// Tests the characters, not the form: "1.2.3" passes, while "-1" and "1e5" do not.
bool isNumber(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

bool isTelephone(std::string_view text) {
  static const char* const patterns[] = {
      "^1(3[0-9]|5[0-35-9]|8[025-9])\\d{8}$", "^1(34[0-8]|(3[5-9]|5[017-9]|8[278])\\d)\\d{7}$",
      "^1(3[0-2]|5[256]|8[56])\\d{8}$",       "^1((33|53|8[09])[0-9]|349)\\d{7}$",
      "^0(10|2[0-5789]|\\d{3})\\d{7,8}$",
  };
  // One matching pattern is enough. "13812345678" already matches the first: 1, then 38, then
  // eight digits. The last pattern takes numbers starting with 0, such as "01012345678".
  return std::any_of(std::begin(patterns), std::end(patterns),
                     [&](const char* p) { return ns::icu::matches(text, p); });
}

bool isEmail(std::string_view text) {
  return ns::icu::matches(ns::icu::lowercase(text), kEmailPattern);
}

// True for 6 to 20 characters holding at least one digit and one ASCII letter, each required by a
// lookahead: "abc123" gives true, "123456" and "abc12" give false.
bool isWeakPswd(std::string_view text) {
  return ns::icu::matches(text, "^(?=.*\\d.*)(?=.*[a-zA-Z].*).{6,20}$");
}

bool isEmptyOrWhitespace(std::string_view text) { return ns::text::trimWhitespace(text).empty(); }

std::string trimmedWhitespaceString(std::string_view text) {
  return ns::text::trimWhitespace(text);
}

std::string trimmedWhitespaceAndNewlineString(std::string_view text) {
  return ns::text::trimWhitespaceAndNewlines(text);
}

std::string URLEncodedString(std::string_view text) {
  auto bytes = ns::icu::encodeText(text, "GB18030");
  if (!bytes) return {};
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The test runs on encoded bytes, not characters. The bytes D6 D0 become "%D6%D0", but the pair
  // 81 41 becomes "%81A", because its second byte is also the letter A. A space becomes "%20", not
  // "+".
  for (unsigned char c : *bytes) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string getOrderNumber() {
  double milliseconds = wallSeconds() * 1000.0;
  std::uint32_t drawn = cc::randomUInt32() + 1000u;  // wraps at 2^32 like the platform's arithmetic
  // A draw of 4294966500 wraps to 204 after the addition, so at 1700000000123 ms the number is
  // "1700000000123204". The tail has one to four digits, so the total length varies.
  long tail = static_cast<long>(drawn % 10000u);
  return ns::format("%.f%ld", milliseconds, tail);
}

std::string getNowTimeTimestamp() { return ns::format("%0.f", wallSeconds()); }

std::string calculateMoney(std::string_view money, std::string_view money1, std::string_view way) {
  auto a = ns::Decimal::decimalNumberWithString(money);
  auto b = ns::Decimal::decimalNumberWithString(money1);
  // Rounding is part of the operation itself, on decimal values rather than binary doubles: "0.10"
  // times "0.33" is 0.033 and comes back as 0.04.
  ns::Decimal::Behavior roundUp{ns::Decimal::RoundingMode::Up, 2};
  if (way == "-") return a.decimalNumberBySubtracting(b, roundUp).stringValue();
  if (way == "*") return a.decimalNumberByMultiplyingBy(b, roundUp).stringValue();
  return {};
}

ui::AttributedString getPriceAttribute(const std::string& text, const ui::Font& font) {
  ui::AttributedString out(text);
  // The range {0, 1} needs at least one unit of text, so an empty text is returned without the
  // attribute.
  if (out.length() > 0) out.addAttribute(ui::FontAttributeName, font, ui::Range{0, 1});
  return out;
}

double getHeightWithText(const std::string& text, double width, double fontSize) {
  const std::string measured = text.empty() ? std::string("无") : text;
  ui::Font font = ui::Font::systemFontOfSize(fontSize > 0 ? fontSize : 13);
  // A negative width is treated as 0.
  auto layout = ui::TextMetrics::layout(measured, font, std::max(0.0, width), 0);
  // Narrowing to float first drops tiny excess from the layout sums: 20.000000001 becomes 20 and
  // stays 20 instead of being rounded up to 21.
  return std::ceil(static_cast<float>(layout.size.height));
}

std::string createUUID() {
  ns::Value stored = TQKeyChain::load(kDeviceIdKey);
  // Anything but a non-empty text (missing, empty, unreadable, another type) is replaced.
  if (const std::string* text = stored.asString(); text && !text->empty()) return *text;
  std::string fresh = ns::uuidString();
  // Saved before it is returned, so that later calls find this same identifier in the keychain.
  TQKeyChain::save(kDeviceIdKey, ns::Value(fresh));
  return fresh;
}

}  // namespace URLEncode
