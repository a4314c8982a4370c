// Carries out the gateway's decision for one road: opens the wallet app with the order by URL
// (or, when it is missing, its store page and a failure), or opens the web cashier on the
// gateway's page and turns the cashier's close parameters into the payment result. Also the two
// legacy authorisation ways. One route lives as long as the facade. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "paylane/pay/APayAuthInfo.h"
#include "paylane/pay/MQPWebService.h"
#include "platform/foundation/Value.h"

class APayRoute : public ns::Object, public MQPWebServiceDelegate {
 public:
  using Callback = std::function<void(const ns::Value& result)>;
  static constexpr long kRoutePaylane = 1;
  static constexpr long kRouteSafepay = 2;
  static constexpr long kRouteWap = 4;

  // Made through create(): the route becomes its web cashier's delegate once it is owned.
  static std::shared_ptr<APayRoute> create();
  std::string className() const override { return "APayRoute"; }

  std::string infoStr;
  std::string schemeStr;
  Callback resultBlock;
  std::shared_ptr<MQPWebService> webService;

  // `externInfo` for the web cashier: {"url": text, "params": dictionary or text}.
  void callWithInfo(const std::string& info, const std::string& scheme, long config,
                    const ns::Value& externInfo, Callback result);
  void callPaylane();
  void callSafepay();
  void callAuth_v2();
  void callWithNativeScheme(const std::string& scheme);
  void callWithWapUrl(const ns::Value& url, const ns::Value& params);
  void downloadAppWithScheme(const std::string& scheme);
  void authWithInfo(const std::shared_ptr<APayAuthInfo>& info, long type,
                    const ns::Value& externInfo, Callback result);
  void authByPortalWithInfo(const std::shared_ptr<APayAuthInfo>& info);
  void authByWapWithInfo(const std::shared_ptr<APayAuthInfo>& info, const ns::Value& url);

  void webServiceCloseWithParams(MQPWebService& service, const ns::Value& params) override;

  // The percent-encoded wallet payload for an order and a return scheme.
  static std::string walletPayload(const std::string& order, const std::string& scheme);
  // The store pages of the wallet app and of the quick-pay app: deployment values.
  static std::string walletStorePage();
  static std::string quickPayStorePage();
  static void setStorePages(const std::string& wallet, const std::string& quickPay);

 private:
  void deliver(const ns::Value& result);
};
