/*
 * Turns JSON values into gzipped number text and back, and holds the key table that both
 * directions use. codingJSON passes serialised JSON through base64 and scrambleText into gzip;
 * decodingJSON runs those stages backwards and gives nil at the first one that fails. The table is
 * the shared state: each conversion reads it once at its start, so replacing it does not disturb
 * one already running. Both ends must hold the same table, or the subtraction yields other
 * characters.
 */
#include "platformsdk/core/DecodeGzipBase64.h"

#include <array>
#include <charconv>
#include <memory>
#include <mutex>

#include "platform/foundation/Base64.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Utf16.h"
#include "platformsdk/core/kptLFCGzipUtillity.h"

namespace {

// This build's table; a deployment can install the one its server was given.
constexpr std::string_view kBuiltInKeys =
    "Qm7Hw2ZrK9pXc4TfLb8NvA1sYe6DgJ0uRk3VoEiP5tWxMnCqSyGzUhOlFjIaBd+/";
static_assert(kBuiltInKeys.size() == DecodeGzipBase64::kKeyCount);

using KeyCodes = std::array<char16_t, DecodeGzipBase64::kKeyCount>;

// The mutex guards the pointer, not the strings: a published table is not modified, a new one
// takes its place.
struct KeyState {
  std::mutex mutex;
  std::shared_ptr<const std::vector<std::string>> table;
};

// Allocated once and not freed, so a call made while static objects are being destroyed still
// finds it.
KeyState& keyState() {
  static KeyState* state = [] {
    auto* s = new KeyState;
    auto table = std::make_shared<std::vector<std::string>>();
    for (char c : kBuiltInKeys) table->emplace_back(1, c);
    s->table = std::move(table);
    return s;
  }();
  return *state;
}

// The returned pointer keeps the old table alive for its reader after setKeyTable has put in
// another.
std::shared_ptr<const std::vector<std::string>> currentTable() {
  auto& state = keyState();
  std::lock_guard lock(state.mutex);
  return state.table;
}

// The first UTF-16 unit of each entry.
KeyCodes keyCodes() {
  auto table = currentTable();
  KeyCodes codes{};
  // Taking [0] relies on setKeyTable having refused entries that give no UTF-16 unit.
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = ns::utf16::toUtf16((*table)[i])[0];
  return codes;
}

void logJsonFailure(const ns::Error& error) {
  ns::log(ns::format("JSON序列化失败----%@", ns::Value(error.description())));
}

}  // namespace

std::vector<std::string> DecodeGzipBase64::getArray() { return *currentTable(); }

std::vector<std::u16string> DecodeGzipBase64::getArrayFromStr(std::string_view text) {
  std::vector<std::u16string> units;
  for (char16_t unit : ns::utf16::toUtf16(text)) units.emplace_back(1, unit);
  return units;
}

bool DecodeGzipBase64::setKeyTable(std::vector<std::string> table) {
  if (table.size() != kKeyCount) return false;
  for (const auto& entry : table)
    if (entry.empty() || ns::utf16::toUtf16(entry).empty()) return false;
  auto& state = keyState();
  std::lock_guard lock(state.mutex);
  state.table = std::make_shared<const std::vector<std::string>>(std::move(table));
  return true;
}

void DecodeGzipBase64::resetKeyTable() {
  std::vector<std::string> table;
  for (char c : kBuiltInKeys) table.emplace_back(1, c);
  setKeyTable(std::move(table));
}

// Key positions repeat every 64 characters and start again with each text. With the built-in table
// "e3" gives 101 + 81 (Q) = 182 and 51 + 109 (m) = 160, so "x182_160y". An empty text gives "xy",
// which unscrambleText refuses.
std::string DecodeGzipBase64::scrambleText(std::string_view base64) {
  KeyCodes keys = keyCodes();
  std::u16string units = ns::utf16::toUtf16(base64);
  std::string text = "x";
  text.reserve(units.size() * 4 + 2);
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (i > 0) text += '_';
    text += std::to_string(static_cast<unsigned>(units[i]) + keys[i % kKeyCount]);
  }
  text += 'y';
  return text;
}

std::optional<std::u16string> DecodeGzipBase64::unscrambleText(std::string_view text) {
  // The markers are dropped whatever they are; nothing between them means no body.
  std::u16string whole = ns::utf16::toUtf16(text);
  if (whole.size() <= 2) return std::nullopt;
  std::string inner = ns::utf16::fromUtf16(std::u16string_view(whole).substr(1, whole.size() - 2));
  KeyCodes keys = keyCodes();
  std::u16string out;
  std::size_t index = 0;
  std::size_t start = 0;
  // The <= lets a trailing "_" produce one last empty part, which is refused: for "12_" start
  // reaches 3, the size. After a proper last part start is size + 1 and the loop ends.
  while (start <= inner.size()) {
    std::size_t end = inner.find('_', start);
    if (end == std::string::npos) end = inner.size();
    std::string_view part(inner.data() + start, end - start);
    // The platform reads each component with intValue, where junk would count as 0: here a
    // component that is not a plain number makes the whole body undecodable instead.
    long value = 0;
    auto [ptr, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc() || ptr != part.data() + part.size()) return std::nullopt;
    // Undoes the addition: 182 - 81 = 101, "e". The mask wraps a number below its key code, so 10
    // - 81 = -71 becomes 0xFFB9, which decodingJSON then refuses.
    out.push_back(static_cast<char16_t>((value - keys[index % kKeyCount]) & 0xFFFF));
    ++index;
    start = end + 1;
  }
  return out;
}

std::optional<ns::Data> DecodeGzipBase64::codingJSON(const ns::Value& object) {
  ns::Error error("NSCocoaErrorDomain", 0);
  auto json = ns::JSONSerialization::dataWithJSONObject(object, 0, &error);
  if (!json) {
    logJsonFailure(error);
    return std::nullopt;
  }
  ns::base64::EncodeOptions options;
  options.lineBreaks = true;
  std::string text = scrambleText(ns::base64::encode(*json, options));
  return kptLFCGzipUtillity::gzipData(ns::dataFromString(text));
}

ns::Value DecodeGzipBase64::decodingJSON(const ns::Data& data) {
  auto inflated = kptLFCGzipUtillity::uncompressZippedData(data);
  if (!inflated || inflated->empty()) return {};
  std::string text = ns::stringFromData(*inflated);
  if (!ns::utf16::isValidUtf8(text)) return {};
  auto units = unscrambleText(text);
  if (!units) return {};
  // Strict: the reply's base64 must carry no line breaks.
  std::string base64;
  base64.reserve(units->size());
  for (char16_t unit : *units) {
    // Narrowing to char keeps only the low byte, so without this test 0x0141 would pass for 0x41,
    // "A".
    if (unit >= 0x80) return {};
    base64.push_back(static_cast<char>(unit));
  }
  auto bytes = ns::base64::decode(base64);
  if (!bytes) return {};
  std::string json = ns::stringFromData(*bytes);
  if (!ns::utf16::isValidUtf8(json)) return {};
  ns::Error error("NSCocoaErrorDomain", 0);
  ns::Value value = ns::JSONSerialization::JSONObjectWithData(
      json, ns::JSONReadingMutableContainers | ns::JSONReadingMutableLeaves, &error);
  // Only a JSON failure is logged; the earlier stages give nil silently.
  if (value.isNil()) logJsonFailure(error);
  return value;
}

ns::Value DecodeGzipBase64::kpt_decodingJSON(const ns::Data& data) {
  auto inflated = kptLFCGzipUtillity::uncompressZippedData(data);
  if (!inflated || inflated->empty()) return {};
  ns::Error error("NSCocoaErrorDomain", 0);
  ns::Value value = ns::JSONSerialization::JSONObjectWithData(
      *inflated, ns::JSONReadingMutableContainers | ns::JSONReadingMutableLeaves, &error);
  if (value.isNil()) logJsonFailure(error);
  return value;
}
