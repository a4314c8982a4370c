// What pages send to native code through the bridges. The first byte picks the channel:
//   0  a navigation of the cashier page: its bridge commands ("paylanejsbridge://<command>?<args>",
//      arguments percent-decoded, an exit's base64 result, a native call's JSON data) and its
//      close address ("sdklite://h5quit?<k=v&...>");
//   1  a game page message: the body as the engine hands it over (any JSON value, bounded) and
//      as the game bridge reads it (a JSON text carrying "action" and "param").
#include <cstdint>
#include <string>
#include <string_view>

#include "paylane/pay/MQPWebVC.h"
#include "paylane/pay/PaylaneJSBridge.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/Url.h"

namespace {

void cashierNavigation(std::string_view text) {
  auto url = ns::Url::URLWithString(text);
  if (!url) return;
  if (url->scheme() == "sdklite" && url->host() == "h5quit") {
    (void)MQPWebVC::resultDicWithQuery(url->query());
    return;
  }
  if (url->scheme() != PaylaneJSBridge::kScheme) return;
  const std::string command = url->host();
  ns::Value args = MQPWebVC::dictionaryFromString(url->query());
  if (command == "onExit") {
    (void)MQPWebVC::resultFromExitArgument(args.objectForKey("result"));
  } else if (command == "callNativeFunc") {
    const std::string query = url->query().value_or("");
    (void)MQPWebVC::subStrInStr(query, "func=", "&cbId=");
    (void)MQPWebVC::subStrInStr(query, "&cbId=", "&data=");
    const std::string dataText = MQPWebVC::subStrInStr(query, "&data=", "");
    if (auto decoded = ns::percentDecode(dataText)) {
      ns::Value json = ns::JSONSerialization::JSONObjectWithData(*decoded);
      if (json.isDictionary()) (void)MQPWebVC::resultFromExitArgument(json.objectForKey("result"));
    }
  }
}

void gameMessage(std::string_view body) {
  // The engine's form of a posted value, then the game bridge's reading of a text body.
  ns::Value posted =
      ns::JSONSerialization::JSONObjectWithData(body, ns::JSONReadingFragmentsAllowed, nullptr);
  if (const std::string* text = posted.asString()) body = *text;
  ns::Value parsed =
      ns::JSONSerialization::JSONObjectWithData(body, ns::JSONReadingMutableLeaves, nullptr);
  if (!parsed.isDictionary()) return;
  if (!parsed["action"].asString()) return;
  const ns::Value& param = parsed["param"];
  for (const char* key : {"roleId", "roleName", "roleLevel", "productPrice", "id"}) {
    (void)param[key].stringValue();
    (void)param[key].integerValue();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] % 2 == 0) {
    cashierNavigation(rest);
  } else {
    gameMessage(rest);
  }
  return 0;
}
