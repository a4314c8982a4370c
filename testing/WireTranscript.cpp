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
  static const std::set<std::string> names{"time",
                                           "ts",
                                           "timestamp",
                                           "t",
                                           "sign",
                                           "sig",
                                           "signature",
                                           "token",
                                           "idfa",
                                           "idfv",
                                           "uuid",
                                           "udid",
                                           "device_id",
                                           "deviceId",
                                           "imei",
                                           "mac",
                                           "d",
                                           "e",
                                           "f",
                                           "g",
                                           "h",
                                           "ordernum",
                                           "order_no",
                                           "orderId",
                                           "cpOrderId",
                                           "utdid",
                                           "tid",
                                           "user_agent",
                                           "external_info",
                                           "session",
                                           "sid",
                                           "dvcid",
                                           "apdid",
                                           "apdidToken",
                                           "umidToken",
                                           "login_time",
                                           "logintime",
                                           "ver",
                                           "version",
                                           "sdkVersion",
                                           "os",
                                           "osVersion"};
  return names;
}

std::string replaceAll(std::string text, const std::regex& pattern, const std::string& with) {
  return std::regex_replace(text, pattern, with);
}

std::string normaliseText(std::string value) {
  static const std::regex port(R"(127\.0\.0\.1:\d+)");
  static const std::regex uuid(
      R"([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})");
  // Long numbers and hex runs (random order numbers, digests): a random one may hold no letter.
  static const std::regex id(R"(\b(?=[0-9a-fA-F]*[0-9])[0-9a-fA-F]{9,}\b)");
  value = replaceAll(value, port, "127.0.0.1:<port>");
  value = replaceAll(value, uuid, "<uuid>");
  value = replaceAll(value, id, "<id>");
  return value;
}

std::string flat(const ns::Value& value) {
  if (const std::string* text = value.asString()) return *text;
  if (value.isDictionary() || value.isArray())
    return ns::JSONSerialization::stringWithJSONObject(value).value_or("?");
  return value.stringValue();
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
  // The page reports its role and asks for its first order without waiting in between: the two
  // requests may cross on the wire, so this server's lines are sorted too.
  out << "# game SDK server (sorted)\n";
  std::vector<std::string> lines;
  for (const auto& form : world.gameServer().forms())
    lines.push_back(form.method + " " + form.path + fields(form.fields));
  std::sort(lines.begin(), lines.end());
  for (const auto& line : lines) out << line << "\n";
  // The role report goes out alongside the first order's pay-way list, so its place in the
  // sequence depends on timing: role reports are listed after the ordered lines.
  out << "# platform server\n";
  std::vector<std::string> roleReports;
  for (const auto& r : world.platformServer().received()) {
    std::string line = r.raw.method + " " + r.path + fields(dictionaryFields(r.parameters));
    if (r.path == "User/setRole") {
      roleReports.push_back(std::move(line));
    } else {
      out << line << "\n";
    }
  }
  out << "# platform server, role reports\n";
  for (const auto& line : roleReports) out << line << "\n";
  // The payment SDKs send from their own threads, their configuration fetch and log upload
  // alongside the payment: these servers' lines are sorted.
  out << "# payment gateway (sorted)\n";
  lines.clear();
  for (const auto& r : world.paymentGateway().requests()) {
    std::string line = "POST " + r.path;
    if (!r.openError.empty()) line += " (sealed part did not open: " + r.openError + ")";
    const ns::Value& action = r.paramJson["action"];
    if (!action.isNil()) line += fields(dictionaryFields(action));
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  for (const auto& line : lines) out << line << "\n";
  out << "# security RPC gateway (sorted)\n";
  lines.clear();
  for (const auto& r : world.rpcGateway().requests())
    lines.push_back(r.http.method + " " + r.operationType);
  std::sort(lines.begin(), lines.end());
  for (const auto& line : lines) out << line << "\n";
  // The page polls its gates as often as time allows: repeats are one line.
  out << "# page server\n";
  std::string last;
  for (const auto& r : world.pageServer().requests()) {
    std::string line =
        r.method + " " + normaliseText(r.path) + (r.query.empty() ? "" : "?" + r.query);
    if (line != last) out << line << "\n";
    last = line;
  }
  return out.str();
}

}  // namespace testkit
