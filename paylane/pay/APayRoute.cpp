/*
 * Sends a payment or authorisation down the road picked by its number and brings the outcome back
 * through one stored callback. The entry calls store that callback first, then open a wallet URL
 * or the web cashier. A payment wallet that does not open leads to a store page and a failure; the
 * web cashier ends in webServiceCloseWithParams, which is also called directly when its page
 * cannot open. Callback, order and scheme are single fields, so a new payment call replaces those
 * of the one before.
 */
#include "paylane/pay/APayRoute.h"

#include "paylane/pay/APPayKeys.h"
#include "paylane/pay/MQPTrackManager.h"
#include "paylane/pay/NSString+APEX.h"
#include "paylane/pay/PaylaneSDK.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"

namespace {

struct StorePages {
  std::string wallet = "https://apps.example.com/app/paylane-wallet";
  std::string quickPay = "https://apps.example.com/app/paylane-quickpay";
};

// Built on first use, so static initialisation order does not matter. The reference is to the one
// shared instance: setStorePages changes what later reads see.
StorePages& storePages() {
  static StorePages pages;
  return pages;
}

// Separates a missing or non-text value (nullopt) from an empty text, so callers can fall through
// to another key or a default.
std::optional<std::string> textOf(const ns::Value& value) {
  if (const std::string* text = value.asString()) return *text;
  return std::nullopt;
}

std::string storedText(const char* key) {
  return ns::UserDefaults::standardUserDefaults()->stringForKey(key).value_or("");
}

// Has the same three keys as a cashier result, so the caller reads both alike; status "4000" marks
// the failures made in this class.
ns::Value failure(const char* memo) {
  return ns::Dictionary{
      {"memo", ns::Value(memo)}, {"result", ns::Value("")}, {"resultStatus", ns::Value("4000")}};
}

}  // namespace

std::shared_ptr<APayRoute> APayRoute::create() {
  auto route = std::make_shared<APayRoute>();
  route->webService =
      std::make_shared<MQPWebService>("PaylaneSDK.bundle", APPayKeys::kWebServiceVersion);
  // The delegate is passed as an owning pointer, which does not exist yet while a constructor
  // runs.
  route->webService->setDelegate(route);
  return route;
}

std::string APayRoute::walletStorePage() { return storePages().wallet; }
std::string APayRoute::quickPayStorePage() { return storePages().quickPay; }
void APayRoute::setStorePages(const std::string& wallet, const std::string& quickPay) {
  storePages() = {wallet, quickPay};
}

// The order travels inside JSON and is then encoded as a whole, so its own "&" and "=" cannot
// split the wallet URL's query. If the JSON cannot be written, an empty text is encoded instead.
std::string APayRoute::walletPayload(const std::string& order, const std::string& scheme) {
  ns::Value payload = ns::Dictionary{{"dataString", ns::Value(order)},
                                     {"fromAppUrlScheme", ns::Value(scheme)},
                                     {"requestType", ns::Value("SafePay")}};
  auto json = ns::JSONSerialization::stringWithJSONObject(payload, ns::JSONWritingPrettyPrinted);
  return APEX::urlStrWithUnencode(json.value_or(""));
}

// Without a callback the result is dropped. The field is not cleared afterwards, so it stays set
// until the next entry call replaces it.
void APayRoute::deliver(const ns::Value& result) {
  if (resultBlock) {
    auto block = resultBlock;  // the block may start the next road and replace itself
    block(result);
  }
}

void APayRoute::callWithInfo(const std::string& info, const std::string& scheme, long config,
                             const ns::Value& externInfo, Callback result) {
  // All three fields are set before the switch because a road may deliver before this call
  // returns: config 3, for example, matches no case and gives the "4000" failure at once.
  infoStr = info;
  schemeStr = scheme;
  resultBlock = std::move(result);
  switch (config) {
    case kRouteWap:
      callWithWapUrl(externInfo.objectForKey("url"), externInfo.objectForKey("params"));
      break;
    case kRouteSafepay:
      callSafepay();
      break;
    case kRoutePaylane:
      callPaylane();
      break;
    default:
      deliver(failure("未知支付错误"));
      break;
  }
}

void APayRoute::callPaylane() { callWithNativeScheme("plnminipayauth"); }
void APayRoute::callSafepay() { callWithNativeScheme("safepay"); }
// Uses the order and scheme already stored by callWithInfo and opens the same wallet scheme as
// callPaylane.
void APayRoute::callAuth_v2() { callWithNativeScheme("plnminipayauth"); }

void APayRoute::callWithNativeScheme(const std::string& scheme) {
  std::string url = scheme + "://paylaneclient/?" + walletPayload(infoStr, schemeStr);
  if (ui::Application::sharedApplication()->openURL(url)) return;  // the wallet answers by URL
  // The store page is requested before the failure is delivered, since the callback may start
  // another road.
  downloadAppWithScheme(scheme);
  deliver(failure("未装钱包客户端"));
}

// Only "plnminipayauth" leads to the wallet's page; any other scheme, such as "safepay", gets the
// quick-pay page.
void APayRoute::downloadAppWithScheme(const std::string& scheme) {
  ui::Application::sharedApplication()->openURL(scheme == "plnminipayauth" ? walletStorePage()
                                                                           : quickPayStorePage());
}

// Dictionary params supply the method, title and host list; text params are handed on whole, with
// the method empty and the title unset. Any other kind changes nothing on the web service.
void APayRoute::callWithWapUrl(const ns::Value& url, const ns::Value& params) {
  std::string method;
  std::optional<std::string> title;
  if (const ns::Dictionary* p = params.asDictionary()) {
    const ns::Value& options = p->objectForKey("ap_h5_options");
    method = textOf(options.objectForKey("method")).value_or("");
    title = textOf(p->objectForKey("title"));
    // Only texts count as hosts; any other kind of list counts as no list.
    std::vector<std::string> hosts;
    if (const ns::Array* list = options.objectForKey("hosts").asArray()) {
      for (const auto& host : *list) {
        if (auto text = textOf(host)) hosts.push_back(*text);
      }
    }
    // Assigned even when no host was found, so hosts from an earlier order do not carry over to
    // this one.
    webService->whiteHostList = hosts;
  } else if (auto text = textOf(params)) {
    webService->paramsStr = *text;
  }
  // An empty or missing stored payment type selects mode 1, any stored text mode 0.
  const bool h5mode = storedText(APPayKeys::kPaymentType).empty();
  MQPTrackManager::shared()->onTrackWarn("calledH5pay", "");
  if (!webService->openWithUrl(textOf(url).value_or(""), method, title, h5mode ? 1 : 0)) {
    // A cashier that cannot open ends the road as a close without parameters; otherwise no result
    // would ever come and the same order would be refused as a duplicate.
    webServiceCloseWithParams(*webService, ns::Value());
  }
}

void APayRoute::authWithInfo(const std::shared_ptr<APayAuthInfo>& info, long type,
                             const ns::Value& externInfo, Callback result) {
  // Stored before the road is chosen, because a web page that fails to open delivers within this
  // call. The order and scheme fields are left as they were.
  resultBlock = std::move(result);
  if (type == kRouteWap) {
    authByWapWithInfo(info, externInfo.objectForKey("url"));
  } else if (type == kRoutePaylane) {
    authByPortalWithInfo(info);
  }
}

// The info's description follows the trailing "&" as further query text; a null info leaves just
// the fixed parameters.
void APayRoute::authByPortalWithInfo(const std::shared_ptr<APayAuthInfo>& info) {
  ui::Application::sharedApplication()->openURL(
      std::string("paylaneauth://platformapi/startapp?") +
      "appId=20000122&approveType=005&scope=kuaijie&prodcutId=WAP_FAST_LOGIN&" +
      (info ? info->description() : std::string()));
}

void APayRoute::authByWapWithInfo(const std::shared_ptr<APayAuthInfo>&, const ns::Value& url) {
  // A page that does not open is reported as a close without parameters, so the callback still
  // gets a result with the fallback status.
  if (!webService->openWithUrl(textOf(url).value_or(""), 1))
    webServiceCloseWithParams(*webService, ns::Value());
}

void APayRoute::webServiceCloseWithParams(MQPWebService&, const ns::Value& params) {
  // The stored end code stands in when the cashier names no status itself, and "6001" when nothing
  // is stored either.
  std::string fallback = storedText(APPayKeys::kEndCode);
  if (fallback.empty()) fallback = "6001";
  const ns::Dictionary* p = params.asDictionary();
  if (!p) {
    deliver(ns::Dictionary{
        {"result", ns::Value("")}, {"memo", ns::Value("")}, {"resultStatus", ns::Value(fallback)}});
    return;
  }
  ns::Dictionary out;
  std::string result;
  // Text that does not percent-decode is passed on raw rather than lost.
  if (auto raw = textOf(p->objectForKey("result"))) result = ns::percentDecode(*raw).value_or(*raw);
  out.setObject("result", ns::Value(result));
  if (ns::UserDefaults::standardUserDefaults()->boolForKey(APPayKeys::kIs12306)) {
    // Walks the decoded result pair by pair and stops at the first return_url:
    // "x=1&return_url=abc&y=2" adds return_url "abc". The value ends at a second "=" or at the end
    // of the pair.
    std::size_t from = 0;
    for (;;) {
      std::size_t amp = result.find('&', from);
      std::string part =
          result.substr(from, amp == std::string::npos ? std::string::npos : amp - from);
      std::size_t eq = part.find('=');
      if (eq != std::string::npos && part.substr(0, eq) == "return_url") {
        std::size_t end = part.find('=', eq + 1);
        out.setObject("return_url",
                      ns::Value(part.substr(
                          eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1)));
        break;
      }
      if (amp == std::string::npos) break;
      from = amp + 1;
    }
  }
  // A text end_code wins over a text resultStatus, and both win over the fallback. A code of
  // another kind, such as a number, counts as absent.
  std::string status = fallback;
  if (auto code = textOf(p->objectForKey("end_code"))) {
    status = *code;
  } else if (auto code2 = textOf(p->objectForKey("resultStatus"))) {
    status = *code2;
  }
  out.setObject("resultStatus", ns::Value(status));
  out.setObject("memo", ns::Value(textOf(p->objectForKey("memo")).value_or("")));
  // A cashier that may have paid without saying so: the caller must not pay the order again.
  if (textOf(p->objectForKey(PaylaneSDK::kOutcomeKey)) == PaylaneSDK::kOutcomeUnknown)
    out.setObject(PaylaneSDK::kOutcomeKey, ns::Value(PaylaneSDK::kOutcomeUnknown));
  deliver(out);
}
