/*
 * Builds a payment's record from the order text, the bundle and the device, and converts it to a
 * bracketed text and to and from an archive. Order and bundle values are sanitised while the
 * record is filled, so that description() can join them with commas and brackets. archive() is
 * archivePrefix() plus the error field, and unarchive() reads the fields back in the same order.
 * The signal path in MQPTrackManager writes that last field itself, so a change to the framing
 * must be made there too.
 */
#include "paylane/pay/MQPTrackModel.h"

#include <map>

#include "paylane/identity/DVCDevice.h"
#include "paylane/pay/MQPTrackUtil.h"
#include "paylane/pay/UIDevice+APEX.h"
#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/TextUtils.h"

namespace {

constexpr const char* kMagic = "MQPLOG1\n";
// File order. errorTrack must stay last: archivePrefix() stops before it, and the crash entry is
// appended after that prefix.
constexpr const char* kKeys[] = {"logTime", "orderInfo", "appInfo",   "sdkInfo",
                                 "tidInfo", "devInfo",   "errorTrack"};

// Reads "key=value" parts joined by "&" and drops double quotes: partner="12"&user_id= gives only
// partner -> 12. Of repeated keys, the last with a value wins.
std::map<std::string, std::string> orderValues(const std::optional<std::string>& order) {
  std::map<std::string, std::string> values;
  if (!order) return values;
  for (const auto& part : ns::text::componentsSeparatedBy(*order, "&")) {
    auto pieces = ns::text::componentsSeparatedBy(part, "=");
    // Without "=" there is no second piece to read below.
    if (pieces.size() < 2) continue;
    std::string value;
    for (char c : pieces[1]) {
      if (c != '"') value += c;
    }
    if (pieces[0].empty() || value.empty()) continue;
    values[pieces[0]] = value;
  }
  return values;
}

std::optional<std::string> lookup(const std::map<std::string, std::string>& values,
                                  const char* key) {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> infoText(const char* key) {
  auto bundle = ns::Bundle::mainBundle();
  if (!bundle) return std::nullopt;
  ns::Value value = bundle->objectForInfoDictionaryKey(key);
  const std::string* text = value.asString();
  if (!text) return std::nullopt;
  return *text;
}

// The region of a locale identifier ("zh_CN" -> "CN", "zh-Hans-CN" -> "CN").
std::optional<std::string> countryCode(const std::string& locale) {
  // Without "@", find gives npos and substr keeps the whole text. "_" is preferred, so
  // "zh-Hans_CN" splits into "zh-Hans" and "CN".
  auto parts = ns::text::componentsSeparatedBy(locale.substr(0, locale.find('@')),
                                               locale.find('_') != std::string::npos ? "_" : "-");
  // Starts at 1 because a language such as "zh" would pass the two-letter test itself. "Hans"
  // fails on length, while "419" in "es-419" passes as digits.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const auto& p = parts[i];
    bool letters = p.size() == 2 && std::isalpha(static_cast<unsigned char>(p[0])) &&
                   std::isalpha(static_cast<unsigned char>(p[1]));
    bool digits = p.size() == 3 && std::all_of(p.begin(), p.end(), [](char c) {
                    return std::isdigit(static_cast<unsigned char>(c));
                  });
    if (letters || digits) return p;
  }
  return std::nullopt;
}

}  // namespace

std::shared_ptr<MQPTrackModel> MQPTrackModel::initWithOrderInfo(
    const std::optional<std::string>& order) {
  auto model = std::make_shared<MQPTrackModel>();
  using U = MQPTrackUtil;
  // Also names the log file, so it has to stay the same while the record is open.
  model->logTime = U::currentTimeText();

  auto values = orderValues(order);
  // Columns are positional: a missing value still fills its place with "-", so no order at all
  // gives "(-,-,-,-,-,-,-)".
  model->orderInfo = "(" + U::safeString(lookup(values, "trade_no")) + "," +
                     U::safeString(lookup(values, "out_trade_no")) + "," +
                     U::safeString(lookup(values, "user_id")) + "," +
                     U::safeString(lookup(values, "partner")) + ",-," +
                     U::safeString(lookup(values, "biz_type")) + ",-)";

  model->appInfo = "(" + U::safeString(infoText("CFBundleIdentifier")) + "," +
                   U::safeString(infoText("CFBundleVersion")) + ",-,-,-)";

  auto device = dev::DeviceProfile::current();
  const char* idiom =
      device->userInterfaceIdiom == dev::UserInterfaceIdiom::Pad ? "ipad" : "iphone";
  model->sdkInfo =
      ns::format("(%@,%d,%@,-,%@,%@,-,-,-)", ns::Value(idiom), 3, ns::Value(APEX::currentVersion()),
                 ns::Value("com.paylane.mcpay"), ns::Value("5.0.0"));

  model->tidInfo =
      "(" + U::safeString(APEX::tid()) + "," + U::safeString(DVCDevice::dvcid()) + ",-,-,-)";

  model->devInfo = "(" + U::safeString(countryCode(device->localeIdentifier)) + ",ios," +
                   U::safeString(device->systemVersion) + "," + U::safeString(APEX::getPlatform()) +
                   ",false,-," + U::safeString(APEX::networkType()) + ",-,-,-)";
  return model;
}

// Reads the clock on each call, so two calls can differ in the last group. The error text goes in
// unchanged, since its entries were sanitised when they were added.
std::string MQPTrackModel::description() const {
  auto orDash = [](const std::string& text) { return text.empty() ? std::string("-") : text; };
  auto orEmpty = [](const std::string& text) { return text.empty() ? std::string("(-)") : text; };
  std::string now = MQPTrackUtil::currentTimeText();
  return "[(-," + orDash(logTime) + ")," + orEmpty(orderInfo) + "," + orEmpty(appInfo) + "," +
         orEmpty(sdkInfo) + "," + orEmpty(tidInfo) + "," + orEmpty(devInfo) + ",(-),(-),(" +
         (errorTrack && !errorTrack->empty() ? *errorTrack : "-") + "),(-),(" + orDash(now) + ")]";
}

// "ab" under errorTrack becomes "errorTrack 2\nab\n". An absent text is "-" with no text line,
// while an empty one has length 0 and an empty line.
std::string MQPTrackModel::archiveField(const std::string& key,
                                        const std::optional<std::string>& text) {
  if (!text) return key + " -\n";
  return key + " " + std::to_string(text->size()) + "\n" + *text + "\n";
}

std::string MQPTrackModel::archivePrefix() const {
  return kMagic + archiveField(kKeys[0], logTime) + archiveField(kKeys[1], orderInfo) +
         archiveField(kKeys[2], appInfo) + archiveField(kKeys[3], sdkInfo) +
         archiveField(kKeys[4], tidInfo) + archiveField(kKeys[5], devInfo);
}

ns::Data MQPTrackModel::archive() const {
  return ns::dataFromString(archivePrefix() + archiveField(kKeys[6], errorTrack));
}

// Walks the text with one offset, which each step moves past exactly what it has checked; the
// first mismatch rejects the whole file.
std::shared_ptr<MQPTrackModel> MQPTrackModel::unarchive(const ns::Data& data) {
  std::string text = ns::stringFromData(data);
  std::string magic = kMagic;
  if (text.compare(0, magic.size(), magic) != 0) return nullptr;
  std::size_t at = magic.size();
  std::optional<std::string> fields[7];
  for (int i = 0; i < 7; ++i) {
    std::string key = std::string(kKeys[i]) + " ";
    if (text.compare(at, key.size(), key) != 0) return nullptr;
    at += key.size();
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return nullptr;
    std::string length = text.substr(at, end - at);
    at = end + 1;
    if (length == "-") continue;
    // Nine digits at most keep stoul from throwing on overflow.
    if (length.empty() || length.size() > 9 ||
        length.find_first_not_of("0123456789") != std::string::npos) {
      return nullptr;
    }
    std::size_t n = std::stoul(length);
    // The size test comes first so that the index stays in range. The end is found by length, not
    // by searching, so a text may itself contain newlines.
    if (text.size() < at + n + 1 || text[at + n] != '\n') return nullptr;
    fields[i] = text.substr(at, n);
    at += n + 1;
  }
  // Bytes left over after the seventh field also make the archive invalid.
  if (at != text.size()) return nullptr;
  auto model = std::make_shared<MQPTrackModel>();
  model->logTime = fields[0].value_or("");
  model->orderInfo = fields[1].value_or("");
  model->appInfo = fields[2].value_or("");
  model->sdkInfo = fields[3].value_or("");
  model->tidInfo = fields[4].value_or("");
  model->devInfo = fields[5].value_or("");
  // Stays optional, unlike the six above, so absent and empty remain distinct after a round trip.
  model->errorTrack = fields[6];
  return model;
}
