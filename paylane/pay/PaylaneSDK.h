// The payment SDK's one entry point: checks an order, records the payment and its log, hands the
// order to the wallet app by URL or else to the payment gateway, follows the gateway's command
// (error, confirm dialog, route) and delivers exactly one result dictionary per payment. Also the
// authorisation and URL-pay roads and the reading of the wallet's "safepay" return URL.
// Every road has its own number: a gateway reply, a cashier close or a return URL that belongs
// to a road which has ended or was replaced is logged and dropped, so no result reaches another
// payment's block and none is delivered twice. A wallet's success counts only when it names the
// waiting order; one that names none ends the payment with an unknown outcome. One road at a
// time: a payment asked for while one is on the gateway road is refused at once; one asked for
// while one waits for the wallet's answer ends that one first, its outcome unknown. A web cashier
// whose page handed the order to the wallet app ends its road only with the page's "9000": after
// any other close the road waits for the wallet's answer. The end of a road takes its web cashier
// off the screen; a caller done with a payment ends its road (endPayment).
// One shared instance for the process; its operations run on the main thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "paylane/pay/APayAuthInfo.h"
#include "paylane/pay/APayProcessor.h"
#include "paylane/pay/APayRoute.h"
#include "paylane/pay/ui/APayAlertView.h"
#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/Window.h"

class PaylaneSDK : public ns::Object, public APayAlertViewDelegate {
 public:
  using Callback = std::function<void(const ns::Value& resultDic)>;

  // The shared instance, made on first use (with its route and processor; the payment log sends
  // through the processor from then on).
  static std::shared_ptr<PaylaneSDK> defaultService();
  // Tests: the next defaultService() makes a fresh instance.
  static void resetForTesting();
  PaylaneSDK();
  std::string className() const override { return "PaylaneSDK"; }

  // Where the road under way stands: none, at the gateway (request, confirm dialog, web
  // cashier), or waiting for the wallet app's "safepay" return.
  enum class RoadStage { Idle, Gateway, Wallet };
  RoadStage roadStage() const { return roadStage_; }
  // Whether a page of the SDK's own shows in the app (the web cashier of the road under way, the
  // confirm dialog): it ends its payment itself, so nobody need wait for the wallet meanwhile.
  bool showsOwnPage() const;
  // The caller is done with the payment it handed over: the confirm dialog goes, the cashier
  // closes as the player's close would, and the road ends, answered once (a cancel where nothing
  // happened on the cashier yet, or at the gateway before any page; unknown once something did,
  // or while the wallet has the order). Idle: nothing.
  void endPayment();
  // The answer to a payment asked for while another is on the gateway road.
  static constexpr const char* kBusyMemo = "上一笔支付尚未完成";
  // A payment whose outcome cannot be known (a wallet success that names no order, a wallet
  // that never answered before the next payment, a cashier that something happened on, closed
  // or failed without its answer): a failure with "outcome" = "unknown", which the caller must
  // not pay again on the same order.
  static constexpr const char* kUnknownMemo = "支付结果未知，请稍后在账单中查看";
  static constexpr const char* kOutcomeKey = "outcome";
  static constexpr const char* kOutcomeUnknown = "unknown";

  std::weak_ptr<ui::Window> targetWindow;
  std::string schemeStr;
  std::optional<std::string> executingOrderStr;
  Callback completionBlock;
  ns::Value alertOkAction;
  ns::Value alertCancelAction;
  bool stopPayIn2S = false;
  bool stopAuthIn2S = false;
  bool stopFetchConfig = false;
  unsigned long areaType = 0;
  const std::shared_ptr<APayRoute>& route() const { return route_; }
  const std::shared_ptr<APayProcessor>& processor() const { return processor_; }

  // Payments.
  void payOrder(const std::optional<std::string>& orderStr, const std::string& scheme,
                Callback callback);
  void payOrder(const std::optional<std::string>& orderStr, bool dynamicLaunch,
                const std::string& scheme, Callback callback);
  void processOrderWithPaymentResult(const std::optional<ns::Url>& resultUrl,
                                     Callback standbyCallback);
  std::string queryTidFactor(long kind);
  static std::string currentVersion();
  bool isLogined();
  std::optional<std::string> fetchTradeToken();
  void setUrl(const std::string& url);
  void fetchSdkConfigWithBlock(std::function<void(bool)> block);

  // Authorisation and URL pay.
  void auth_V2WithInfo(const std::optional<std::string>& info, const std::string& scheme,
                       Callback callback);
  void processAuth_V2Result(const std::optional<ns::Url>& resultUrl, Callback standbyCallback);
  void authWithInfo(const std::shared_ptr<APayAuthInfo>& info, Callback callback);
  void processAuthResult(const std::optional<ns::Url>& resultUrl, Callback standbyCallback);
  void payUrlOrder(const std::optional<std::string>& orderStr, const std::string& scheme,
                   Callback callback);
  bool payInterceptorWithUrl(const std::string& url, const std::string& scheme, Callback callback);
  std::optional<std::string> fetchOrderInfoFromH5PayUrl(const std::string& url);

  // Steps other parts of the SDK call.
  void payWithType(const std::string& type, const std::string& orderStr, const std::string& scheme,
                   bool dynamicLaunch, Callback callback);
  bool checkValidityWithOrderStr(const std::optional<std::string>& orderStr,
                                 const Callback& callback);
  void processResultUrl(const std::optional<ns::Url>& resultUrl);
  void callbackWithResult(const ns::Value& result);
  static long routeTypeWithConfig(const ns::Value& command);
  void handleRouteConfig(const ns::Value& config, const Callback& result);
  static unsigned long area4OrderStr(const std::string& orderStr);
  void cleanData();
  void cleanInfoWhenGoPortal();
  // The value of `key` in a wallet result string, or nullopt.
  static std::optional<std::string> valueOfResultString(const std::string& result,
                                                        const std::string& key);
  // The order number an order or wallet result string names ("k=v" or "k=\"v\"" pairs joined
  // by "&"): its "out_trade_no" pair, else the "out_trade_no" of the JSON in its "biz_content"
  // pair (percent-encoded or not); the empty string when it names none.
  static std::string outTradeNoOf(const std::string& text);

  void alertViewClickedButtonAtIndex(APayAlertView& alertView, long buttonIndex) override;
  // The confirm dialog while it waits for an answer.
  const std::shared_ptr<APayAlertView>& confirmDialog() const { return confirmDialog_; }

  // The provider's pay-page hosts that URL pay recognises: deployment values.
  struct PayPageHosts {
    std::string h5Cashier = "mclient.paylane.example";
    std::string wapGateway = "wappaygw.paylane.example";
    std::string tradePage = "h5.m.market.example";
    std::string tradePage2 = "market.m.market2.example";
    std::string marketH5 = "h5.m.market.example";
  };
  static PayPageHosts payPageHosts();
  static void setPayPageHosts(PayPageHosts hosts);

 private:
  void answer(const Callback& callback, const std::string& memo, const std::string& code);
  void startRoad(const std::string& type, const std::string& orderStr, const std::string& scheme,
                 bool dynamicLaunch, Callback callback);
  // Numbers a new road (at the gateway until a wallet opens) and stores its block.
  std::uint64_t beginRoad(const std::string& orderStr, Callback callback);
  // Whether `road` (for order `orderNo`) is the one under way; anything else is logged as
  // dropped, with its order number.
  bool isCurrentRoad(std::uint64_t road, const std::string& orderNo, const char* what) const;
  // The result block of `road`: it reaches `callbackWithResult` only while that road is current.
  Callback resultBlock(std::uint64_t road);
  // Ends the road under way (state cleared, log closed, configuration refreshed) and answers the
  // call that hands its block the result: made after the clean-up, so a payment started from
  // inside the block is a whole new road.
  std::function<void()> finishRoad(const ns::Value& result);
  // The result block of `road`'s web cashier: its close answers the road, except one without
  // the page's "9000" after the page handed the order to the wallet app: the road then waits for
  // the wallet's answer.
  Callback cashierResult(std::uint64_t road, Callback result);
  // Ends a road that waits for the wallet with the unknown outcome; the delivery, or nothing.
  std::function<void()> supersedeWaitingWallet();
  ns::Dictionary resultFromUrl(const ns::Url& resultUrl);
  void observeBecomeActive();
  void removeObservers();
  void queryTid();
  void onAdapterFinished();

  std::shared_ptr<APayRoute> route_;
  std::shared_ptr<APayProcessor> processor_;
  std::shared_ptr<APayAlertView> confirmDialog_;
  ns::Value dialogOkAction_;  // the dialog's own copy: a delivered result does not clear it
  bool trackOpen_ = false;
  std::uint64_t roadId_ = 0;
  RoadStage roadStage_ = RoadStage::Idle;
  std::string roadOrderNo_;  // the road's out_trade_no, to tell its wallet answer from others
  bool roadCashierHandOff_ = false;  // the road's web cashier handed it to the wallet
  std::shared_ptr<ns::Object> activeObserver_;
  std::recursive_mutex tidLock_;
  std::mutex tidMutex_;
  std::condition_variable tidCondition_;
  bool tidSignalled_ = false;
};
