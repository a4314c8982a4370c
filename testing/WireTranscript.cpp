#include "testing/WireTranscript.h"

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "platform/foundation/Json.h"
#include "testing/LocalWorld.h"

namespace testkit {

namespace {

// Fields whose values are chosen by the run (clocks, random numbers, device or session
// identifiers, signatures over them, keys): only their presence is kept.
const std::set<std::string>& volatileFields() {
  static const std::set<std::string> names{
      "time",     "ts",       "timestamp", "t",        "sign",      "sig",       "signature",
      "token",    "idfa",     "idfv",      "uuid",     "udid",      "device_id", "deviceId",
      "imei",     "mac",      "d",         "e",        "f",         "g",         "h",
      "ordernum", "order_no", "orderId",   "cpOrderId", "utdid",    "tid",       "user_agent",
      "external_info", "session", "sid",   "dvcid",    "apdid",     "apdidToken", "umidToken",
      "login_time", "logintime", "ver",    "version",  "sdkVersion", "os",       "osVersion"};
  return names;
}

std::string replaceAll(std::string text, const std::regex& pattern, const std::string& with) {
  return std::regex_replace(text, pattern, with);
}

std::string normaliseText(std::string value) {
  static const std::regex port(R"(127\.0\.0\.1:\d+)");
  static const std::regex uuid(
      R"([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})");
  static const std::regex hex(R"(\b[0-9a-fA-F]{16,}\b)");
  static const std::regex longNumber(R"(\b\d{9,}\b)");
  value = replaceAll(value, port, "127.0.0.1:<port>");
  value = replaceAll(value, uuid, "<uuid>");
  value = replaceAll(value, hex, "<hex>");
  value = replaceAll(value, longNumber, "<n>");
  return value;
}

std::string flat(const ns::Value& value) {
  if (const std::string* text = value.asString()) return *text;
  return ns::JSONSerialization::stringWithJSONObject(value).value_or("?");
}

// "name=value" pairs sorted by name, on one line.
std::string fields(std::vector<std::pair<std::string, std::string>> pairs) {
  std::sort(pairs.begin(), pairs.end());
  std::string line;
  for (const auto& [name, value] : pairs)
    line += " " + name + "=" + normaliseWireValue(name, value);
  return line;
}

std::vector<std::pair<std::string, std::string>> dictionaryFields(const ns::Value& value) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (const ns::Dictionary* d = value.asDictionary())
    for (const auto& [name, v] : *d) pairs.emplace_back(name, flat(v));
  return pairs;
}

}  // namespace

std::string normaliseWireValue(const std::string& name, const std::string& value) {
  if (volatileFields().count(name)) return value.empty() ? "" : "<" + name + ">";
  return normaliseText(value);
}

std::string wireTranscript(LocalWorld& world) {
  std::ostringstream out;
  out << "# game SDK server\n";
  for (const auto& form : world.gameServer().forms())
    out << form.method << " " << form.path << fields(form.fields) << "\n";
  out << "# platform server\n";
  for (const auto& r : world.platformServer().received())
    out << r.raw.method << " " << r.path << fields(dictionaryFields(r.parameters)) << "\n";
  out << "# payment gateway\n";
  for (const auto& r : world.paymentGateway().requests()) {
    out << "POST " << r.path;
    if (!r.openError.empty()) out << " (sealed part did not open: " << r.openError << ")";
    const ns::Value& action = r.paramJson["action"];
    if (!action.isNil()) out << fields(dictionaryFields(action));
    out << "\n";
  }
  out << "# security RPC gateway\n";
  for (const auto& r : world.rpcGateway().requests())
    out << r.http.method << " " << r.operationType << "\n";
  // The page polls its gates as often as time allows: repeats are one line.
  out << "# page server\n";
  std::string last;
  for (const auto& r : world.pageServer().requests()) {
    std::string line = r.method + " " + normaliseText(r.path) + (r.query.empty() ? "" : "?" + r.query);
    if (line != last) out << line << "\n";
    last = line;
  }
  return out.str();
}

}  // namespace testkit
