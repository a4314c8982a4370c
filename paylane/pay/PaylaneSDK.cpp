/*
 * Takes an order or an authorisation from its caller to a result, one road at a time. beginRoad
 * numbers the road and puts it at the gateway stage. startRoad tries the wallet apps first and
 * otherwise asks the gateway, whose reply leads to a wallet, the web cashier or a dialog. Results
 * come back through blocks or the host app's return URL and meet in finishRoad, which resets the
 * shared state before the caller is told. Blocks carry their road's number, so late answers are
 * dropped. User defaults hold the pay type and return addresses between these steps.
 */
#include "paylane/pay/PaylaneSDK.h"

#include <algorithm>
#include <cctype>

#include "paylane/pay/APConfig.h"
#include "paylane/pay/APPayKeys.h"
#include "paylane/pay/APayNetwork.h"
#include "paylane/pay/BizContext.h"
#include "paylane/pay/MQPTrackManager.h"
#include "paylane/pay/UIDevice+APEX.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Icu.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/Application.h"

namespace {

// Two orders that differ only in this field's value count as the same order in
// checkValidityWithOrderStr.
constexpr const char* kSignField = "paylane_exterface_invoke_assign_sign";
using RegexPtr = std::shared_ptr<const ns::icu::Regex>;

std::shared_ptr<ns::UserDefaults> defaults() { return ns::UserDefaults::standardUserDefaults(); }

// Absent and non-text values both read as empty text, so callers can compare without a nil check.
std::string storedText(const char* key) {
  ns::Value value = defaults()->objectForKey(key);
  const std::string* text = value.asString();
  return text ? *text : std::string();
}

// Returns a copy, so the text may outlive a temporary value. Unlike storedText it keeps "not text"
// (nullopt) apart from empty text.
std::optional<std::string> textOf(const ns::Value& value) {
  if (const std::string* text = value.asString()) return *text;
  return std::nullopt;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Keeps empty pieces and returns at least one: "a&&b" split at "&" gives "a", "" and "b", and
// empty text gives one empty piece. The separator must not be empty, or the search would never
// advance.
std::vector<std::string> splitBy(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    std::size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + separator.size();
  }
}

// Text that cannot be decoded becomes empty, so callers treat it like a missing value.
std::string decoded(const std::string& text) { return ns::percentDecode(text).value_or(""); }

ns::Value resultDict(const std::string& memo, const std::string& code) {
  return ns::Dictionary{
      {"memo", ns::Value(memo)}, {"result", ns::Value("")}, {"resultStatus", ns::Value(code)}};
}

// The money may have moved, and nothing readable says whether: the caller must not pay the same
// order again, and the player is told where to look.
ns::Value unknownOutcome() {
  // The code "4000" is also used for plain refusals, so kOutcomeKey is what sets this result
  // apart. cashierResult tests for that key, and finishRoad copies it into the URL pay form.
  return ns::Dictionary{{"memo", ns::Value(PaylaneSDK::kUnknownMemo)},
                        {"result", ns::Value("")},
                        {"resultStatus", ns::Value("4000")},
                        {PaylaneSDK::kOutcomeKey, ns::Value(PaylaneSDK::kOutcomeUnknown)}};
}

std::string orderNamed(const std::string& orderNo) {
  return orderNo.empty() ? std::string("no order") : "order " + orderNo;
}

// The order without its sign field's values, so that orders differing only there compare equal.
std::string withoutSign(const std::string& order) {
  std::size_t at = order.find(kSignField);
  if (at == std::string::npos) return order;
  // A sign in the middle is cut up to its "&", a sign at the end is cut to the end of the text.
  // "a=1&paylane_exterface_invoke_assign_sign=XY&b=2" becomes "a=1&b=2"; without "&b=2" it becomes
  // "a=1&".
  const bool ampAfter = order.find('&', at) != std::string::npos;
  // Patterns live for the process: the SDK's callers may be threads still running during exit.
  static const auto& lazy = ns::processWide<RegexPtr>(
      ns::icu::Regex::create("paylane_exterface_invoke_assign_sign=(.+?)&"));
  static const auto& greedy = ns::processWide<RegexPtr>(
      ns::icu::Regex::create("paylane_exterface_invoke_assign_sign=(.+)"));
  // If the pattern could not be built the order stays as it is, and only exact repeats are then
  // seen as duplicates.
  const auto& pattern = ampAfter ? lazy : greedy;
  return order.substr(0, at) +
         (pattern ? pattern->replaceAll(order.substr(at), "") : order.substr(at));
}

// Read and write the slot only while holding instanceMutex.
std::shared_ptr<PaylaneSDK>& instance() {
  static auto* slot = new std::shared_ptr<PaylaneSDK>();  // lives for the process
  return *slot;
}

// Never destroyed, for the same reason as the slot: a thread may still ask for the service during
// exit.
std::mutex& instanceMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

PaylaneSDK::PayPageHosts& hostsSlot() {
  static auto& hosts = ns::processWide<PaylaneSDK::PayPageHosts>();  // read by any caller's thread
  return hosts;
}

}  // namespace

// ---- Instance ----

PaylaneSDK::PaylaneSDK()
    : route_(APayRoute::create()), processor_(std::make_shared<APayProcessor>()) {}

// Creation happens under the lock, so two first callers get the same object. It must be owned by a
// shared_ptr, because the methods below take weak references to themselves through
// shared_from_this.
std::shared_ptr<PaylaneSDK> PaylaneSDK::defaultService() {
  std::lock_guard lock(instanceMutex());
  auto& slot = instance();
  if (!slot) {
    slot = std::make_shared<PaylaneSDK>();
    // The log goes out through this processor from the first payment on.
    MQPTrackManager::shared()->setLogProcessor(slot->processor_->logProcessor());
  }
  return slot;
}

// Empties the slot only. Whoever still holds the old service keeps it alive, and the next
// defaultService call builds a new one.
void PaylaneSDK::resetForTesting() {
  std::lock_guard lock(instanceMutex());
  instance().reset();
}

PaylaneSDK::PayPageHosts PaylaneSDK::payPageHosts() { return hostsSlot(); }
void PaylaneSDK::setPayPageHosts(PayPageHosts hosts) { hostsSlot() = std::move(hosts); }

// ---- Order road ----

void PaylaneSDK::payOrder(const std::optional<std::string>& orderStr, const std::string& scheme,
                          Callback callback) {
  payOrder(orderStr, false, scheme, std::move(callback));
}

void PaylaneSDK::payOrder(const std::optional<std::string>& orderStr, bool dynamicLaunch,
                          const std::string& scheme, Callback callback) {
  // On refusal the check has already answered the callback, so nothing more is reported here. The
  // callback is moved only after the check has passed.
  if (!checkValidityWithOrderStr(orderStr, callback)) return;
  payWithType("pay", *orderStr, scheme, dynamicLaunch, std::move(callback));
}

// Answers a request that was refused before it got a road: the given callback is called at once
// and completionBlock, which belongs to the running road, is not touched. The stored type picks
// the fields; for a type other than "pay" and "urlpay" only the memo is sent.
void PaylaneSDK::answer(const Callback& callback, const std::string& memo,
                        const std::string& code) {
  if (!callback) return;
  ns::Dictionary out{{"memo", ns::Value(memo)}};
  const std::string type = storedText(APPayKeys::kType);
  if (type == "pay") {
    out.setObject("result", ns::Value(""));
    out.setObject("resultStatus", ns::Value(code));
  } else if (type == "urlpay") {
    out.setObject("isProcessUrlPay", ns::Value("1"));
    out.setObject("returnUrl", ns::Value(""));
    out.setObject("resultCode", ns::Value(code));
  }
  callback(out);
}

// Decides whether a new order may start, and answers the callback itself when it may not. Missing
// orders, quick repeats and a busy gateway give "4000"; a duplicate gives "5000". Passing has a
// side effect: it closes the two-second gate.
bool PaylaneSDK::checkValidityWithOrderStr(const std::optional<std::string>& orderStr,
                                           const Callback& callback) {
  if (!orderStr || orderStr->empty()) {
    answer(callback, "订单缺失", "4000");
    return false;
  }
  // executingOrderStr is set by startRoad and cleared when the road ends or the app becomes active
  // again after a wallet was opened. The same order can therefore be sent again once the player is
  // back from the wallet.
  if (executingOrderStr && *orderStr == *executingOrderStr) {
    answer(callback, "订单重复", "5000");
    return false;
  }
  // The looser comparison needs the sign field in both orders; orders without it are compared only
  // as whole texts.
  if (executingOrderStr && contains(*orderStr, kSignField) &&
      contains(*executingOrderStr, kSignField) &&
      withoutSign(*orderStr) == withoutSign(*executingOrderStr)) {
    answer(callback, "订单重复", "5000");
    return false;
  }
  // Tested after the duplicate checks, so a double tap on one order reports the duplicate, and
  // only a different order within two seconds gets this answer.
  if (stopPayIn2S) {
    answer(callback, "重复请求(2S)", "4000");
    return false;
  }
  // Only the gateway stage refuses. A road that waits for the wallet lets the new order through,
  // and payWithType then ends the old one as unknown.
  if (roadStage_ == RoadStage::Gateway) {
    // The payment at the gateway goes on untouched; this one hears why it did not start.
    ns::log("Paylane: a payment was asked for while another is at the gateway: refused");
    answer(callback, kBusyMemo, "4000");
    return false;
  }
  // The gate closes only for an accepted order, so refused tries do not lengthen the wait.
  // payOrder and payUrlOrder share it, while auth_V2WithInfo has its own. The weak reference lets
  // the service go away before the timer fires.
  stopPayIn2S = true;
  std::weak_ptr<PaylaneSDK> weak = std::static_pointer_cast<PaylaneSDK>(shared_from_this());
  ns::dispatchMainAfter(ns::fromSeconds(2), [weak] {
    if (auto self = weak.lock()) self->stopPayIn2S = false;
  });
  return true;
}

// Reads the payment region and stores it under kPaymentType. For payment_inst="PaylaneHK"&x=1 the
// text after the 13 characters of "payment_inst=" is cut at "&", loses its quotes, is lowered to
// "paylanehk" and loses "paylane", so "hk" is stored and 1 is returned. Any other value gives 0.
unsigned long PaylaneSDK::area4OrderStr(const std::string& orderStr) {
  std::size_t at = orderStr.find("payment_inst=");
  if (at == std::string::npos) {
    defaults()->setObject(ns::Value(""), APPayKeys::kPaymentType);
    return 0;
  }
  std::string value = orderStr.substr(at + 13);
  value = value.substr(0, value.find('&'));
  value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  // The search restarts from the front after each removal, so a "paylane" formed by joining the
  // remaining parts is removed too.
  for (std::size_t p; (p = value.find("paylane")) != std::string::npos;) value.erase(p, 7);
  defaults()->setObject(ns::Value(value), APPayKeys::kPaymentType);
  return value == "hk" ? 1 : 0;
}

// Opens a new road and returns its number. Blocks made for earlier roads still hold the old
// number, so isCurrentRoad rejects them from here on. A waiting road must be finished before this
// call, because its callback in completionBlock is overwritten here.
std::uint64_t PaylaneSDK::beginRoad(const std::string& orderStr, Callback callback) {
  ++roadId_;
  roadStage_ = RoadStage::Gateway;
  roadCashierHandOff_ = false;
  roadOrderNo_ = outTradeNoOf(orderStr);
  completionBlock = std::move(callback);
  return roadId_;
}

// True while the numbered road is the latest and still open. The number alone is not enough:
// finishRoad leaves roadId_ unchanged, so a second answer for the same road is caught by the Idle
// stage. The order number and `what` serve only the log line.
bool PaylaneSDK::isCurrentRoad(std::uint64_t road, const std::string& orderNo,
                               const char* what) const {
  if (road == roadId_ && roadStage_ != RoadStage::Idle) return true;
  ns::log(std::string("Paylane: ") + what + " of " + orderNamed(orderNo) +
          ", a payment that has ended or was replaced: dropped");
  return false;
}

// Makes the block through which a road's steps report. The first accepted call ends the road and
// sets it to Idle, so further calls of the same block are dropped. The order number is copied
// because roadOrderNo_ may name a newer order by then.
PaylaneSDK::Callback PaylaneSDK::resultBlock(std::uint64_t road) {
  std::weak_ptr<PaylaneSDK> weak = std::static_pointer_cast<PaylaneSDK>(shared_from_this());
  return [weak, road, orderNo = roadOrderNo_](const ns::Value& result) {
    auto self = weak.lock();
    if (self && self->isCurrentRoad(road, orderNo, "a result")) self->callbackWithResult(result);
  };
}

// Ends a road that waits for the wallet and returns its caller's notification without running it.
// The function is empty when no road waits, so callers test it before calling.
std::function<void()> PaylaneSDK::supersedeWaitingWallet() {
  if (roadStage_ != RoadStage::Wallet) return {};
  // The wallet had the order and never answered: it may have paid. Its caller hears once, that
  // the outcome is unknown; an answer that still comes is another order's and is dropped.
  ns::log("Paylane: a new payment replaces " + orderNamed(roadOrderNo_) +
          ", which waits for the wallet's answer: its outcome is unknown");
  return finishRoad(unknownOutcome());
}

void PaylaneSDK::payWithType(const std::string& type, const std::string& orderStr,
                             const std::string& scheme, bool dynamicLaunch, Callback callback) {
  // The old road must be finished before the new one starts: finishRoad clears executingOrderStr,
  // schemeStr and completionBlock, and would wipe the new road's values if it ran later.
  std::function<void()> superseded = supersedeWaitingWallet();
  startRoad(type, orderStr, scheme, dynamicLaunch, std::move(callback));
  // Told once the new road stands, so whatever its block starts meets that road.
  if (superseded) superseded();
}

// Stores the road's state, then looks for somewhere to pay. The first wallet scheme that opens
// ends the method at the Wallet stage; when none opens, the gateway is asked and the road stays at
// Gateway.
void PaylaneSDK::startRoad(const std::string& type, const std::string& orderStr,
                           const std::string& scheme, bool dynamicLaunch, Callback callback) {
  executingOrderStr = orderStr;
  const std::uint64_t road = beginRoad(orderStr, std::move(callback));
  schemeStr = scheme;
  areaType = area4OrderStr(orderStr);
  // Express gateway orders get an empty scheme list below, so they skip the wallet and go straight
  // to the gateway, with or without dynamic launch.
  const bool express = contains(orderStr, "paymethod=\"expressGateway\"");
  // The type outlives this call because the return URL arrives separately:
  // processOrderWithPaymentResult and processAuth_V2Result use it to tell whose answer it is, and
  // finishRoad uses it to shape the result.
  defaults()->setObject(ns::Value(type.empty() ? std::string("pay") : type), APPayKeys::kType);
  // An order with this prefix was built by fetchOrderInfoFromH5PayUrl and already carries the
  // business context in its JSON, so nothing is appended to it.
  std::string order = startsWith(orderStr, "new_external_info==")
                          ? orderStr
                          : BizContext::appendBizContextIntoOrderStr(orderStr);
  // Must come after beginRoad, since the block captures that road's number and order number.
  Callback result = resultBlock(road);
  MQPTrackManager::shared()->transactionWillStart(order);
  // Remembers that a transaction was opened, so finishRoad closes it exactly once.
  trackOpen_ = true;
  // resultFromUrl reads this flag later to decide whether the wallet's answer is searched for a
  // "return_url".
  defaults()->setBool(contains(order, "service=paylane.acquire.mr.ord.createandpay"),
                      APPayKeys::kIs12306);

  std::vector<std::string> schemes;
  ns::Value launch = defaults()->objectForKey(APPayKeys::kLaunchScheme);
  // With dynamic launch a stored array replaces the built-in schemes completely. If it holds no
  // text entries, no wallet is tried and the order goes to the gateway.
  if (dynamicLaunch && launch.isArray()) {
    if (!express) {
      for (const auto& s : *launch.asArray()) {
        if (auto text = textOf(s)) schemes.push_back(*text);
      }
    }
  } else if (!express) {
    // Area 1, the "hk" result of area4OrderStr, has its own pair of schemes. They are tried in the
    // order listed.
    schemes = areaType == 1 ? std::vector<std::string>{"paylanehkmatrixbwf0cml3", "paylanehk"}
                            : std::vector<std::string>{"paylanematrixbwf0cml3", "plnminipayauth"};
  }
  // Tried on the calling (main) thread: opening a URL belongs there.
  const std::string payload = APayRoute::walletPayload(order, schemeStr);
  auto app = ui::Application::sharedApplication();
  for (const auto& s : schemes) {
    if (app->openURL(s + "://paylaneclient/?" + payload)) {
      roadStage_ = RoadStage::Wallet;
      // Once the player returns to the app, the observer clears the stored order so that it can be
      // paid again, while the road keeps waiting for the wallet's answer.
      observeBecomeActive();
      return;  // the wallet answers through the host app's return URL
    }
  }
  std::weak_ptr<PaylaneSDK> weak = std::static_pointer_cast<PaylaneSDK>(shared_from_this());
  const std::string orderNo = roadOrderNo_;
  // The reply may arrive on another thread. Its handling is moved to the main thread, where the
  // road's state lives, and the command is copied into the block so it survives the move.
  processor_->processOrder(order, [weak, road, orderNo, result](const ns::Value& command) {
    auto handle = [weak, road, orderNo, result, command] {
      // The road is checked when the reply is handled, not when it arrives, because the road may
      // end while the block waits on the main queue.
      auto self = weak.lock();
      if (self && self->isCurrentRoad(road, orderNo, "the gateway's reply"))
        self->handleRouteConfig(command, result);
    };
    if (ns::isMainThread()) {
      handle();
    } else {
      ns::dispatchMain(handle);
    }
  });
}

// Only two commands name a wallet route. Everything else, including a missing or non-text command,
// means the web cashier.
long PaylaneSDK::routeTypeWithConfig(const ns::Value& command) {
  auto text = textOf(command);
  if (text && *text == "plnminipayauth") return APayRoute::kRoutePaylane;
  if (text && *text == "safepay") return APayRoute::kRouteSafepay;
  return APayRoute::kRouteWap;
}

// Acts on the gateway's reply in one of three ways: an error ends the road, "confirm" shows a
// dialog and ends the road, and any other command chooses a route for the payment. The caller has
// already checked that the road is current.
void PaylaneSDK::handleRouteConfig(const ns::Value& config, const Callback& result) {
  const ns::Value& error = config.objectForKey("error");
  // The gateway's answer only says where the order is to be paid (the wallet, the cashier page, a
  // dialog): no money moves on it, so its failure (cut, timed out, error status, unreadable) is a
  // refusal and another try of the same order is fine. The cashier page and the wallet are where
  // money moves; they say unknown themselves.
  if (!error.isNil()) {
    // The error may be an error object or a plain value. A plain value gives its text as the memo
    // and code 0.
    auto e = error.asObject<ns::Error>();
    std::string memo = e ? e->localizedDescription() : error.stringValue();
    long code = e ? e->code() : 0;
    // A busy processor gives "4000"; other failures give "6002".
    result(resultDict(memo, code == APayProcessor::kBusyCode ? "4000" : "6002"));
    return;
  }
  auto command = textOf(config.objectForKey("command"));
  if (command && *command == "confirm") {
    const ns::Value& p = config.objectForKey("confirm_param");
    auto text = [&](const char* key) { return textOf(p.objectForKey(key)).value_or(""); };
    std::optional<std::string> cancel = textOf(p.objectForKey("cancel"));
    std::vector<std::string> others;
    // The ok button exists only when the gateway sent a text for it.
    if (auto ok = textOf(p.objectForKey("ok"))) others.push_back(*ok);
    alertOkAction = p.objectForKey("ok_action");
    alertCancelAction = p.objectForKey("cancel_action");
    // A separate copy is needed because the result call below ends the road, and cleanData then
    // clears alertOkAction while the dialog is still on screen.
    dialogOkAction_ = alertOkAction;
    // Kept until answered: a released dialog leaves the screen at once.
    confirmDialog_ = APayAlertView::create(text("title"), text("message"),
                                           std::static_pointer_cast<PaylaneSDK>(shared_from_this()),
                                           cancel, others);
    confirmDialog_->show();
    // The road ends here, before the player answers the dialog. The later click can open the
    // download page but reports no result.
    result(resultDict("需要下载钱包", "4000"));
    return;
  }
  long type = routeTypeWithConfig(config.objectForKey("command"));
  // A wallet route answers through the return URL, which only a waiting road accepts.
  if (type != APayRoute::kRouteWap && roadStage_ != RoadStage::Idle) roadStage_ = RoadStage::Wallet;
  ns::Value extern_;
  Callback routeResult = result;
  if (type == APayRoute::kRouteWap) {
    // Missing parameters are passed on as empty text, so the cashier route gets both entries.
    ns::Value params = config.objectForKey("params");
    extern_ = ns::Dictionary{{"url", config.objectForKey("url")},
                             {"params", params.isNil() ? ns::Value("") : params}};
    // Only the cashier's answer is wrapped, because only the cashier page can hand the order on to
    // the wallet after it opens.
    routeResult = cashierResult(roadId_, result);
  }
  // The route gets the order as the caller gave it, not the copy with the business context that
  // went to the gateway.
  route_->callWithInfo(executingOrderStr.value_or(""), schemeStr, type, extern_, routeResult);
}

// Wraps the road's result block to hold back an answer that settles nothing. A cancel "6001" from
// a page that had handed the order to the wallet moves the road to Wallet and is not delivered. A
// "9000" without an outcome key goes through, and so does any answer when no hand-over took place.
PaylaneSDK::Callback PaylaneSDK::cashierResult(std::uint64_t road, Callback result) {
  std::weak_ptr<PaylaneSDK> weak = std::static_pointer_cast<PaylaneSDK>(shared_from_this());
  return [weak, road, result = std::move(result)](const ns::Value& answer) {
    auto self = weak.lock();
    const std::string* status = answer.objectForKey("resultStatus").asString();
    // "9000" with an outcome key does not count as paid, because the key marks the outcome as
    // unknown.
    const bool paid = status && *status == "9000" && answer.objectForKey(kOutcomeKey).isNil();
    if (self && !paid && road == self->roadId_ && self->roadStage_ == RoadStage::Gateway &&
        self->route_->webService && self->route_->webService->openHandedToWallet()) {
      // The page handed the order to the wallet app: its cancel or failure, or the player's
      // close, cannot say what the wallet did. The road waits for the wallet's answer, as one that
      // went to the wallet does; its caller decides when none comes.
      ns::log("Paylane: the web cashier of " + orderNamed(self->roadOrderNo_) +
              " closed without paying after it handed the order to the wallet: waiting for the "
              "wallet's answer");
      self->roadStage_ = RoadStage::Wallet;
      // Kept apart from the stage because the road now looks like one that went straight to the
      // wallet. processOrderWithPaymentResult needs the difference to decide whether the cashier's
      // pages may have charged.
      self->roadCashierHandOff_ = true;
      return;
    }
    if (result) result(answer);
  };
}

// The dialog is tested first because it stays up after its road has become Idle. A cashier page
// counts only while its road is at the gateway.
bool PaylaneSDK::showsOwnPage() const {
  if (confirmDialog_) return true;
  return roadStage_ == RoadStage::Gateway && route_->webService && route_->webService->isShown();
}

// Ends whatever runs and tells the road's caller what is known: a cancel when nothing can have
// been paid, an unknown outcome when the wallet had the order. With no open road it only removes
// the dialog.
void PaylaneSDK::endPayment() {
  if (confirmDialog_) {
    // Taken down as the player's cancel would: its payment was answered when it showed.
    confirmDialog_.reset();
    dialogOkAction_ = ns::Value();
  }
  if (roadStage_ == RoadStage::Idle) return;
  ns::log("Paylane: the caller ended the payment of " + orderNamed(roadOrderNo_));
  if (roadStage_ == RoadStage::Wallet) {
    // The wallet has the order and may have paid it.
    finishRoad(unknownOutcome())();
    return;
  }
  // The cashier's close answers the road (a cancel, or unknown once something happened on it).
  if (route_->webService && route_->webService->isShown()) route_->webService->closeNow();
  // closeNow can change the stage through cashierResult. Idle means the caller has been answered
  // and a second finish would be wrong; Wallet means the answer was held back and the road still
  // needs ending.
  if (roadStage_ == RoadStage::Idle) return;
  if (roadStage_ == RoadStage::Wallet) {
    // The cashier had handed the order to the wallet, which may have paid it.
    finishRoad(unknownOutcome())();
    return;
  }
  // At the gateway without a page: the request only asks where to pay, and its late answer is
  // dropped.
  finishRoad(resultDict("用户中途取消", "6001"))();
}

void PaylaneSDK::alertViewClickedButtonAtIndex(APayAlertView&, long buttonIndex) {
  // The action and the dialog are taken out of their fields first, so a repeated click finds
  // neither and does nothing.
  ns::Value action = dialogOkAction_;
  dialogOkAction_ = ns::Value();
  if (auto dialog = std::move(confirmDialog_)) {
    ns::dispatchMain([dialog] {});  // answered: it goes once its own call has returned
  }
  // Only button 1 acts on the stored ok action; the other buttons just close the dialog.
  if (buttonIndex != 1) return;
  if (textOf(action.objectForKey("command")).value_or("") != "download") return;
  std::string url = textOf(action.objectForKey("url")).value_or("");
  // A download action without an address falls back to the wallet's store page.
  if (url.empty()) url = APayProcessor::walletStoreUrl();
  ui::Application::sharedApplication()->openURL(url);
}

// ---- Results ----

void PaylaneSDK::processOrderWithPaymentResult(const std::optional<ns::Url>& resultUrl,
                                               Callback standbyCallback) {
  // A payment return must use the host "safepay". The URL then has to pass the checks on type,
  // stage and order number before the road is finished; a URL that fails one of them leaves the
  // road as it was.
  if (!resultUrl || resultUrl->host() != "safepay") return;
  const std::string type = storedText(APPayKeys::kType);
  ns::Dictionary result = resultFromUrl(*resultUrl);
  // The order number is read from the "result" text inside the answer with the same method that
  // read it from the order, so the two can be compared directly.
  const std::string answered = outTradeNoOf(textOf(result.objectForKey("result")).value_or(""));
  // Only the payment waiting for the wallet (handed over by the SDK, or by its cashier page) takes
  // an answer: anything else (a second copy of an answer already delivered, an answer after its
  // payment ended, a link from elsewhere) reports nothing.
  const bool cashierHandedOver = roadStage_ == RoadStage::Gateway && route_->webService &&
                                 route_->webService->handedToWallet();
  if ((type != "pay" && type != "urlpay") ||
      (roadStage_ != RoadStage::Wallet && !cashierHandedOver)) {
    ns::log("Paylane: a \"safepay\" return for " + orderNamed(answered) +
            " with no payment waiting for the wallet: dropped");
    return;
  }
  // An answer for order "A1" while "B2" is waiting is dropped, and "B2" keeps waiting. An answer
  // without a number passes this check and is judged by its status below.
  if (!answered.empty() && answered != roadOrderNo_) {
    ns::log("Paylane: a \"safepay\" return for order " + answered + " while " +
            orderNamed(roadOrderNo_) + " waits for the wallet: dropped");
    return;
  }
  // A success counts only when it names the order it paid; one that names none cannot be told
  // from another payment's, so the waiting order ends with its outcome unknown, never as paid.
  const std::string* status = result.objectForKey("resultStatus").asString();
  if (answered.empty() && status && *status == "9000") {
    ns::log("Paylane: a \"safepay\" success that names no order while " + orderNamed(roadOrderNo_) +
            " waits for the wallet: outcome unknown");
    // The copied dictionary replaces the wallet's whole answer, so no part of the unmatched
    // success reaches the caller.
    result = *unknownOutcome().asDictionary();
  }
  // The cashier's pages may have charged before the player went to the wallet (a tap that paid by
  // the page's script, then its wallet link): the wallet's failure or cancel speaks only for
  // what the wallet did. A wallet route that no cashier page acted on keeps its answer.
  const bool cashierPagesActed = (cashierHandedOver || roadCashierHandOff_) && route_->webService &&
                                 route_->webService->openPagesActed();
  // The status is looked up again because `result` may have been replaced above, and the earlier
  // pointer would then refer to a value that is gone.
  const std::string* answeredStatus = result.objectForKey("resultStatus").asString();
  if (cashierPagesActed && !(answeredStatus && *answeredStatus == "9000")) {
    ns::log("Paylane: the wallet did not pay " + orderNamed(roadOrderNo_) +
            " after activity on its cashier's pages: outcome unknown");
    result = *unknownOutcome().asDictionary();
  }
  // The standby callback fills in when the road has none. For "pay" it also replaces the road's
  // own callback, while for "urlpay" the callback given at the start is kept. One of the two is
  // called, not both.
  if (!completionBlock) {
    if (standbyCallback) completionBlock = std::move(standbyCallback);
  } else if (standbyCallback && type != "urlpay") {
    completionBlock = std::move(standbyCallback);
  }
  // Ends the road, so a second copy of the same URL finds no road waiting and is dropped by the
  // stage check.
  callbackWithResult(result);
}

// Finishes the road without checking its stage or order number. processAuth_V2Result checks the
// type and the stage before it calls this.
void PaylaneSDK::processResultUrl(const std::optional<ns::Url>& resultUrl) {
  if (!resultUrl || resultUrl->host() != "safepay") return;
  callbackWithResult(resultFromUrl(*resultUrl));
}

// Reads the wallet's answer from the URL query, which comes either as JSON with a "memo"
// dictionary or as pairs in braces. A query that fits neither gives an empty dictionary.
ns::Dictionary PaylaneSDK::resultFromUrl(const ns::Url& resultUrl) {
  const std::string raw = resultUrl.query().value_or("");
  const std::string query = decoded(raw);
  ns::Dictionary result;
  ns::Value json =
      ns::JSONSerialization::JSONObjectWithData(query, ns::JSONReadingMutableContainers);
  if (!json.isNil()) {
    // A memo of any other kind counts as absent: an empty result still reaches the caller.
    if (const ns::Dictionary* memo = json.objectForKey("memo").asDictionary()) result = *memo;
  } else {
    // In the brace form, "resultStatus={9000};result={a=1}" gives resultStatus "9000" and result
    // "a=1". A value ends at a "}" followed by ";" or the end of the text, so a "}" elsewhere
    // stays part of it.
    static const auto& pairs = ns::processWide<RegexPtr>(
        ns::icu::Regex::create("(\\w+)=\\{(.+?)(?=\\}(;|$))", {true, false, false}));
    if (pairs) {
      for (const auto& m : pairs->allMatches(query))
        result.setObject(m.group(query, 1), ns::Value(m.group(query, 2)));
    }
  }
  // The capitalised key is renamed, so later code looks for one spelling only. The value is copied
  // before the old entry is removed, because `status` points into the dictionary. A status that is
  // not text becomes nil.
  if (const ns::Value* status = result.find("ResultStatus")) {
    ns::Value moved = status->isString() ? *status : ns::Value();
    result.removeObjectForKey("ResultStatus");
    result.setObject("resultStatus", moved);
  }
  if (defaults()->boolForKey(APPayKeys::kIs12306)) {
    // The raw query is split before decoding, so an escaped "&" inside the address does not cut
    // it: "return_url=a%26b" gives "a&b".
    for (const auto& part : splitBy(raw, "&")) {
      auto pieces = splitBy(part, "=");
      if (pieces.size() >= 2 && pieces[0] == "return_url") {
        result.setObject("return_url", ns::Value(decoded(pieces[1])));
        break;
      }
    }
  }
  return result;
}

// Finds the order number in an order or in a wallet result, first as a plain field and then inside
// the JSON. Empty text means that no number was found, which callers treat as "names no order".
std::string PaylaneSDK::outTradeNoOf(const std::string& text) {
  auto valueOf = [&](const char* key) { return ns::text::pairValue(text, "&", key); };
  if (auto number = valueOf("out_trade_no")) return *number;
  // The newer order form carries the order's fields as JSON in "biz_content".
  auto content = valueOf("biz_content");
  if (!content) return "";
  // The JSON is tried as it stands and, if that gives no dictionary, once more after percent
  // decoding. A number stored as anything but text counts as absent.
  ns::Value fields = ns::JSONSerialization::JSONObjectWithData(*content);
  if (!fields.isDictionary()) {
    if (auto plain = ns::percentDecode(*content))
      fields = ns::JSONSerialization::JSONObjectWithData(*plain);
  }
  return textOf(fields.objectForKey("out_trade_no")).value_or("");
}

// Reads one field from a result text in either of two forms, told apart by the character after the
// first "=": a quote means quoted values.
std::optional<std::string> PaylaneSDK::valueOfResultString(const std::string& result,
                                                           const std::string& key) {
  if (result.empty()) return std::nullopt;
  std::size_t eq = result.find('=');
  const bool newModel = eq != std::string::npos && eq + 1 < result.size() && result[eq + 1] == '"';
  // Quoted text is split at a quote followed by "&", so an "&" inside a value is kept.
  // trade_token="T&1"&x="2" splits into trade_token="T&1 and x="2", and the first gives T&1 once
  // its opening quote is removed.
  for (const auto& piece : splitBy(result, newModel ? "\"&" : "&")) {
    // A piece with nothing after the "=" is skipped, so an empty unquoted value reads as absent.
    if (!startsWith(piece, key) || piece.size() <= key.size() + 1) continue;
    std::string value = piece.substr(key.size() + 1);
    if (newModel) {
      if (!value.empty() && value.front() == '"') value.erase(0, 1);
      if (!value.empty() && value.back() == '"') value.pop_back();
    }
    return value;
  }
  return std::nullopt;
}

// Ends the road and tells its caller in one step, for places that have nothing to do in between.
void PaylaneSDK::callbackWithResult(const ns::Value& result) { finishRoad(result)(); }

// Closes the open road: it stores the trade token, shapes the result, clears the state and returns
// the caller's notification. Since the state is already clear when the notification runs, the
// caller may start another payment from inside its callback.
std::function<void()> PaylaneSDK::finishRoad(const ns::Value& resultIn) {
  // Anything but a dictionary counts as an empty result, so the caller still hears a failure.
  ns::Dictionary result = resultIn.isDictionary() ? *resultIn.asDictionary() : ns::Dictionary();
  const std::string resultText = textOf(result.objectForKey("result")).value_or("");
  // Only a non-empty token is stored, so a result without one leaves the last token for
  // fetchTradeToken.
  if (auto token = valueOfResultString(resultText, "trade_token"); token && !token->empty()) {
    defaults()->setObject(ns::Value(*token), APPayKeys::kTradeToken);
  }
  ns::Value delivered = result;
  if (storedText(APPayKeys::kType) == "urlpay") {
    // A result without a readable status is reported to URL pay as "6001".
    const std::string status = textOf(result.objectForKey("resultStatus")).value_or("6001");
    std::string url;
    if (!resultText.empty()) {
      url = valueOfResultString(resultText, "call_back_url").value_or("");
      std::size_t eq = resultText.find('=');
      const bool oldModel =
          eq == std::string::npos || eq + 1 >= resultText.size() || resultText[eq + 1] != '"';
      // The unquoted form carries the address percent-encoded; the quoted form is used as it
      // stands.
      if (oldModel) url = decoded(url);
    }
    // The address is looked for in the result first, then in the one stored from the page's URL.
    // The stored success address comes last and is used only for "9000", so a failed payment is
    // not sent to a success page.
    if (url.empty()) {
      std::string stored = storedText(APPayKeys::kReturnUrl);
      if (!stored.empty()) {
        url = decoded(stored);
        // A stored address may be encoded twice. "http%253A%252F%252F" decodes to "http%3A%2F%2F",
        // which starts with "http" but has no "://", so it is decoded once more.
        if (startsWith(url, "http") && !startsWith(url, "http://") && !startsWith(url, "https://"))
          url = decoded(url);
      } else if (status == "9000") {
        url = storedText(APPayKeys::kSuccessReturnUrl);
      }
    }
    ns::Dictionary urlPay{{"isProcessUrlPay", ns::Value("1")},
                          {"returnUrl", ns::Value(url)},
                          {"resultCode", ns::Value(status)}};
    // The caller of URL pay must tell an unknown outcome from a refusal too.
    if (const ns::Value* outcome = result.find(kOutcomeKey))
      urlPay.setObject(kOutcomeKey, *outcome);
    delivered = std::move(urlPay);
  }
  // The callback is moved out first because cleanData clears the field.
  Callback block = std::move(completionBlock);
  cleanData();
  // Set before the cashier is dismissed, so an answer the page might give while closing is
  // rejected by isCurrentRoad.
  roadStage_ = RoadStage::Idle;
  // A cashier still showing belongs to the road that has just ended (its wallet answered): it goes
  // with it, and says nothing more.
  if (route_->webService) route_->webService->dismiss();
  // Roads begun by authWithInfo open no transaction, so there is nothing to close for them.
  if (trackOpen_) {
    trackOpen_ = false;
    MQPTrackManager::shared()->transactionDidFinish();
  }
  // The configuration is fetched again after each road; the caller's notification does not wait
  // for it.
  processor_->processGetConfigInfo([](const ns::Value& config) { APConfig::updateConfig(config); });
  // The returned function owns the callback and the result and uses no field of the service, so it
  // stays valid when a new road has already started.
  return [block = std::move(block), delivered = std::move(delivered)] {
    if (block) block(delivered);
  };
}

// Drops what belonged to the ended road. The road number and order number stay, because
// isCurrentRoad and the log still use them, and the stored type stays for the return URL handlers.
void PaylaneSDK::cleanData() {
  executingOrderStr.reset();
  schemeStr.clear();
  completionBlock = nullptr;
  alertOkAction = ns::Value();
  alertCancelAction = ns::Value();
  removeObservers();
  defaults()->setObject(ns::Value(""), APPayKeys::kPaymentType);
  defaults()->setObject(ns::Value(""), APPayKeys::kEndCode);
}

// Runs when the app becomes active after a wallet was opened. Clearing the order lets the player
// send it again, while completionBlock and the stage are kept so that the wallet's answer can
// still be delivered.
void PaylaneSDK::cleanInfoWhenGoPortal() {
  executingOrderStr.reset();
  schemeStr.clear();
  removeObservers();
}

void PaylaneSDK::observeBecomeActive() {
  std::weak_ptr<PaylaneSDK> weak = std::static_pointer_cast<PaylaneSDK>(shared_from_this());
  ns::dispatchMain([weak] {
    auto self = weak.lock();
    // The check inside the queued block keeps this to one observer, even if two calls were queued
    // before the first one ran.
    if (!self || self->activeObserver_) return;
    self->activeObserver_ = ns::NotificationCenter::defaultCenter()->addObserver(
        std::string(ui::ApplicationDidBecomeActiveNotification), nullptr,
        [weak](const ns::Notification&) {
          if (auto s = weak.lock()) s->cleanInfoWhenGoPortal();
        });
  });
}

// The removal is queued because this is also reached from inside the observer's own block, which
// should have returned before the observer is released.
void PaylaneSDK::removeObservers() {
  std::weak_ptr<PaylaneSDK> weak = std::static_pointer_cast<PaylaneSDK>(shared_from_this());
  ns::dispatchMain([weak] {
    auto self = weak.lock();
    if (!self || !self->activeObserver_) return;
    ns::NotificationCenter::defaultCenter()->removeObserver(self->activeObserver_.get());
    self->activeObserver_.reset();
  });
}

// ---- Small operations ----

std::string PaylaneSDK::currentVersion() { return APEX::currentVersion(); }

// Having a non-empty tid is the whole test.
bool PaylaneSDK::isLogined() { return !APEX::tid().value_or("").empty(); }

// Gives the token saved by the last finished road that carried one, or nullopt when none was
// stored as text.
std::optional<std::string> PaylaneSDK::fetchTradeToken() {
  return textOf(defaults()->objectForKey(APPayKeys::kTradeToken));
}

void PaylaneSDK::setUrl(const std::string& url) { APayNetwork::defaultClient()->setUrl(url); }

// Fetches the configuration at most once per interval. A call inside the interval returns at once
// without running the block.
void PaylaneSDK::fetchSdkConfigWithBlock(std::function<void(bool)> block) {
  if (stopFetchConfig) return;
  stopFetchConfig = true;
  ns::Value stored = defaults()->objectForKey(APPayKeys::kStopFetchConfigTime);
  // The interval is in seconds and may be stored as text or as a number; with neither, it is 10.
  int interval = stored.isString() || stored.isNumber() ? stored.intValue() : 10;
  processor_->processGetConfigInfo([block](const ns::Value& config) {
    APConfig::updateConfig(config);
    // Success means no "error" entry in a dictionary reply. A reply of any other kind also counts
    // as success.
    if (block) block(!config.isDictionary() || config.objectForKey("error").isNil());
  });
  std::weak_ptr<PaylaneSDK> weak = std::static_pointer_cast<PaylaneSDK>(shared_from_this());
  ns::dispatchMainAfter(ns::fromSeconds(interval), [weak] {
    if (auto self = weak.lock()) self->stopFetchConfig = false;
  });
}

// Most kinds are plain lookups and an unknown kind gives empty text. Kind 2, the tid, may block:
// with none stored, a background caller waits up to 15 seconds for one to be generated.
std::string PaylaneSDK::queryTidFactor(long kind) {
  switch (kind) {
    case 0:
      return APEX::imei();
    case 1:
      return APEX::imsi();
    case 3:
      return APEX::clientKey();
    case 4:
      return APEX::virtualImei();
    case 5:
      return APEX::virtualImsi();
    case 6:
      return APEX::imei() + "|" + APEX::imsi();
    case 2:
      break;
    default:
      return "";
  }
  std::string tid = APEX::tid().value_or("");
  // The main thread never waits here; it gets the stored tid or empty text at once.
  if (!tid.empty() || ns::isMainThread()) return tid;
  // Waiting callers are let in one by one. The tid is read again after the lock, so those who
  // queued behind a successful request return without starting another.
  std::lock_guard serial(tidLock_);
  tid = APEX::tid().value_or("");
  if (!tid.empty()) return tid;
  // The mutex is held while the flag is cleared and the request scheduled. onAdapterFinished needs
  // the same mutex, so its signal cannot come before the wait begins and be lost.
  std::unique_lock lock(tidMutex_);
  tidSignalled_ = false;
  std::weak_ptr<PaylaneSDK> weak = std::static_pointer_cast<PaylaneSDK>(shared_from_this());
  ns::dispatchAfter(std::chrono::milliseconds(5), ns::DispatchQueue::global(), [weak] {
    if (auto self = weak.lock()) self->queryTid();
  });
  // The flag guards against wake-ups without a signal. After a timeout the stored tid is still
  // read, and it is empty when none has arrived.
  tidCondition_.wait_for(lock, std::chrono::seconds(15), [&] { return tidSignalled_; });
  return APEX::tid().value_or("");
}

// Signals the waiter even when a tid already exists; otherwise the waiter would sit out its full
// 15 seconds.
void PaylaneSDK::queryTid() {
  if (!APEX::tid().value_or("").empty()) {
    onAdapterFinished();
    return;
  }
  std::weak_ptr<PaylaneSDK> weak = std::static_pointer_cast<PaylaneSDK>(shared_from_this());
  // The reply's content is ignored: success or failure, the waiter is woken and reads the stored
  // tid itself.
  processor_->processGenTid([weak](const ns::Value&) {
    if (auto self = weak.lock()) self->onAdapterFinished();
  });
}

void PaylaneSDK::onAdapterFinished() {
  std::lock_guard lock(tidMutex_);
  tidSignalled_ = true;
  tidCondition_.notify_all();
}

// ---- Authorisation and URL pay ----

void PaylaneSDK::auth_V2WithInfo(const std::optional<std::string>& info, const std::string& scheme,
                                 Callback callback) {
  // This gate is separate from the payments' one, so a payment made within the last two seconds
  // does not block an authorisation.
  if (stopAuthIn2S) {
    if (callback) callback(resultDict("重复唤起", "4000"));
    return;
  }
  // Tested before the gate is closed, so a busy refusal does not hold up the next try.
  if (roadStage_ == RoadStage::Gateway) {
    if (callback) callback(resultDict(kBusyMemo, "4000"));
    return;
  }
  stopAuthIn2S = true;
  std::weak_ptr<PaylaneSDK> weak = std::static_pointer_cast<PaylaneSDK>(shared_from_this());
  ns::dispatchMainAfter(ns::fromSeconds(2), [weak] {
    if (auto self = weak.lock()) self->stopAuthIn2S = false;
  });
  // Authorisation runs the same road as a payment, with the info as its order. The type "auth"
  // makes processOrderWithPaymentResult drop its return URL, which belongs to
  // processAuth_V2Result.
  payWithType("auth", info.value_or(""), scheme, false, std::move(callback));
}

void PaylaneSDK::processAuth_V2Result(const std::optional<ns::Url>& resultUrl,
                                      Callback standbyCallback) {
  // A return for any other type is ignored without a log line.
  if (storedText(APPayKeys::kType) != "auth") return;
  if (roadStage_ != RoadStage::Wallet) {
    ns::log("Paylane: an authorisation return with no authorisation waiting: dropped");
    return;
  }
  // Here the standby callback only fills a gap; unlike in a "pay" return, it does not replace the
  // callback given at the start.
  if (!completionBlock) completionBlock = std::move(standbyCallback);
  processResultUrl(resultUrl);
}

// Authorises through the wallet's portal, or through the gateway and a web page when the portal
// does not open. The road has no order number, so its log lines say "no order".
void PaylaneSDK::authWithInfo(const std::shared_ptr<APayAuthInfo>& info, Callback callback) {
  if (roadStage_ == RoadStage::Gateway) {
    if (callback) callback(resultDict(kBusyMemo, "4000"));
    return;
  }
  // The waiting road is finished before beginRoad overwrites its callback; its caller is told at
  // the end, on both ways out of this method.
  std::function<void()> superseded = supersedeWaitingWallet();
  const std::uint64_t road = beginRoad("", std::move(callback));
  Callback result = resultBlock(road);
  std::string portal = std::string("paylaneauth://platformapi/startapp?") +
                       "appId=20000122&approveType=005&scope=kuaijie&prodcutId=WAP_FAST_LOGIN&" +
                       (info ? info->description() : std::string());
  if (ui::Application::sharedApplication()->openURL(portal)) {
    roadStage_ = RoadStage::Wallet;
    if (superseded) superseded();
    return;
  }
  std::weak_ptr<PaylaneSDK> weak = std::static_pointer_cast<PaylaneSDK>(shared_from_this());
  processor_->processAuthInfo(
      info ? info->wapDescription() : std::string(),
      [weak, road, result, info](const ns::Value& command) {
        auto handle = [weak, road, result, info, command] {
          auto self = weak.lock();
          if (!self || !self->isCurrentRoad(road, "", "the gateway's reply")) return;
          const ns::Value& error = command.objectForKey("error");
          if (!error.isNil()) {
            // The error is passed on unchanged under "error", without a status code.
            result(ns::Dictionary{{"error", error}});
            return;
          }
          if (routeTypeWithConfig(command.objectForKey("command")) != APayRoute::kRouteWap) {
            return;
          }
          ns::Value params = command.objectForKey("params");
          self->route_->authWithInfo(
              info, APayRoute::kRouteWap,
              ns::Dictionary{{"url", command.objectForKey("url")},
                             {"params", params.isNil() ? ns::Value("") : params}},
              result);
        };
        if (ns::isMainThread()) {
          handle();
        } else {
          ns::dispatchMain(handle);
        }
      });
  if (superseded) superseded();
}

void PaylaneSDK::processAuthResult(const std::optional<ns::Url>& resultUrl,
                                   Callback standbyCallback) {
  // The stage is checked first, so a repeated return after the road has ended is dropped.
  if (roadStage_ != RoadStage::Wallet) {
    ns::log("Paylane: an authorisation return with no authorisation waiting: dropped");
    return;
  }
  if (!completionBlock) completionBlock = std::move(standbyCallback);
  ns::Dictionary result;
  if (resultUrl && resultUrl->query() && !resultUrl->query()->empty()) {
    for (const auto& part : splitBy(*resultUrl->query(), "&")) {
      auto pieces = splitBy(part, "=");
      // Only pieces with exactly one "=" are kept, and values are not decoded: "a=1&b=2=3&c" gives
      // just a = "1".
      if (pieces.size() == 2) result.setObject(pieces[0], ns::Value(pieces[1]));
    }
  }
  // A missing URL or query still ends the road, with an empty result.
  callbackWithResult(result);
}

void PaylaneSDK::payUrlOrder(const std::optional<std::string>& orderStr, const std::string& scheme,
                             Callback callback) {
  // Goes through the same duplicate, two-second and busy checks as payOrder. The type "urlpay"
  // then makes finishRoad answer with a return address and a result code.
  if (!checkValidityWithOrderStr(orderStr, callback)) return;
  payWithType("urlpay", *orderStr, scheme, false, std::move(callback));
}

// YES means that the URL was recognised as a payment page, not that the payment started: a later
// refusal arrives through the callback. NO means that the URL is none of ours and the callback is
// not called.
bool PaylaneSDK::payInterceptorWithUrl(const std::string& url, const std::string& scheme,
                                       Callback callback) {
  auto order = fetchOrderInfoFromH5PayUrl(url);
  if (!order || order->empty()) return false;
  // The road runs on the main queue, where the facade's state lives; the caller gets YES now.
  std::weak_ptr<PaylaneSDK> weak = std::static_pointer_cast<PaylaneSDK>(shared_from_this());
  ns::dispatchMain([weak, order, scheme, callback] {
    if (auto self = weak.lock()) self->payUrlOrder(order, scheme, callback);
  });
  return true;
}

// Turns a known payment page's URL into an order string, trying four kinds of page in turn;
// nullopt means none matched. It also stores the return addresses that finishRoad reads at the
// end.
std::optional<std::string> PaylaneSDK::fetchOrderInfoFromH5PayUrl(const std::string& url) {
  if (url.empty()) return std::nullopt;
  const PayPageHosts hosts = payPageHosts();
  // Used where the whole URL goes into the order instead of being taken apart. The stored return
  // address is emptied so that an earlier order's address is not reported for this one.
  auto jsonForm = [&] {
    std::string biz = BizContext::getBizContext();
    ns::Value body = ns::Dictionary{{"url", ns::Value(url)}, {"bizcontext", ns::Value(biz)}};
    defaults()->setObject(ns::Value(""), APPayKeys::kReturnUrl);
    return "new_external_info==" + ns::JSONSerialization::stringWithJSONObject(body).value_or("{}");
  };
  // 1. Exterface page.
  if (contains(url, hosts.h5Cashier + "/home/exterfaceAssign.htm") &&
      (contains(url, "service=paylane.wap.create.direct.pay.by.user") ||
       contains(url, "service=create_forex_trade_wap"))) {
    return jsonForm();
  }
  // 2. REST page.
  for (const std::string& marker :
       {hosts.wapGateway + "/service/rest.htm", hosts.h5Cashier + "/service/rest.htm"}) {
    std::size_t at = url.find(marker);
    if (at == std::string::npos) continue;
    // The extra 1 skips the "?" after the marker. The length is tested first because a URL that
    // ends at the marker would otherwise make substr throw.
    std::string query =
        at + marker.size() + 1 <= url.size() ? url.substr(at + marker.size() + 1) : "";
    if (!query.empty() && contains(query, "request_token")) {
      for (const auto& part : splitBy(query, "&")) {
        std::size_t eq = part.find('=');
        if (part.substr(0, eq) != "req_data") continue;
        std::string data = eq == std::string::npos ? "" : decoded(part.substr(eq + 1));
        static const auto& token =
            ns::processWide<RegexPtr>(ns::icu::Regex::create("<request_token>.*?</request_token>"));
        if (auto m = token ? token->firstMatch(data) : std::nullopt) {
          std::string found = m->group(data, 0);
          // The opening tag has 15 characters and the closing one 16, 31 together. A match of 33
          // characters therefore holds a token of 2, taken from position 15.
          if (found.size() >= 31) {
            defaults()->setObject(ns::Value(""), APPayKeys::kReturnUrl);
            return "_input_charset=\"utf-8\"&ordertoken=\"" + found.substr(15, found.size() - 31) +
                   "\"&pay_channel_id=\"paylane_sdk\"";
          }
        }
        // Only the first "req_data" field is examined. Without a token in it, the search goes on
        // with the next kinds of page.
        break;
      }
    }
    break;
  }
  // 3. Trade page.
  for (const std::string& host : {hosts.h5Cashier, hosts.tradePage, hosts.tradePage2}) {
    const std::string marker = host + "/w/trade_pay.do";
    std::size_t at = url.find(marker);
    if (at == std::string::npos) continue;
    std::string query =
        at + marker.size() + 1 <= url.size() ? url.substr(at + marker.size() + 1) : "";
    // Quoted fields are split at a quote followed by "&", so an "&" inside a value survives. Fewer
    // than two parts means that the query is unquoted or has a single field, and plain "&" is
    // used.
    auto parts = splitBy(query, "\"&");
    if (parts.size() < 2) parts = splitBy(query, "&");
    ns::Dictionary fields;
    for (const auto& part : parts) {
      std::size_t eq = part.find('=');
      // Skipping empty keys and values here is what makes front() below valid.
      if (eq == std::string::npos || eq == 0 || eq + 1 == part.size()) continue;
      std::string value = part.substr(eq + 1);
      if (value.front() == '"') value.erase(0, 1);
      if (!value.empty() && value.back() == '"') value.pop_back();
      fields.setObject(part.substr(0, eq), ns::Value(value));
    }
    // Returns the first of the keys that is present, so their order is a priority. A field that
    // was an empty pair of quotes counts as present and stops the search.
    auto field = [&](std::initializer_list<const char*> keys) {
      for (const char* k : keys) {
        if (auto v = textOf(fields.objectForKey(k))) return *v;
      }
      return std::string();
    };
    std::string tradeNo = field({"trade_no", "paylane_trade_no"});
    std::string payPhase = field({"payPhaseId", "pay_phase_id", "out_relation_id"});
    std::string appName = field({"app_name"});
    // Without an "app_name" the name is derived from the session fields. With both "cid" and "sid"
    // present, "cid" decides, in the same order as for the token below.
    if (!fields.contains("app_name")) {
      appName = fields.contains("cid")                                ? "pln1688"
                : (fields.contains("sid") || fields.contains("s_id")) ? "tb"
                                                                      : "";
    }
    std::string externToken = field({"extern_token", "cid", "sid", "s_id"});
    std::string appEnv = field({"appenv"});
    std::string returnUrl = field({"return_url"});
    std::string payOrderId = field({"pay_order_id"});
    // All three are needed to build an order. If one is missing, nothing is stored and the URL is
    // still tested as a mobile cashier page.
    if (!tradeNo.empty() && !appName.empty() && !externToken.empty()) {
      if (!returnUrl.empty()) {
        if (startsWith(returnUrl, "http") && !startsWith(returnUrl, "https")) {
          std::string out;
          for (std::size_t i = 0; i < returnUrl.size();) {
            if (returnUrl.compare(i, 4, "http") == 0) {
              out += "https";
              i += 4;
            } else {
              out += returnUrl[i++];
            }
          }
          returnUrl = out;
        }
        // An address from the page is used whatever the payment's outcome, since finishRoad looks
        // at this key before the success address.
        defaults()->setObject(ns::Value(returnUrl), APPayKeys::kReturnUrl);
      } else {
        std::string tmpl = storedText(APPayKeys::kTbReturnUrl);
        if (tmpl.empty())
          tmpl = "https://" + hosts.marketH5 + "/trade/paySuccess.html?bizOrderId=$OrderId$&";
        // The order number of the payment is preferred and the trade number stands in for it. Each
        // "$OrderId$", 9 characters long, is replaced by it.
        std::string id = payOrderId.empty() ? tradeNo : payOrderId;
        for (std::size_t p; (p = tmpl.find("$OrderId$")) != std::string::npos;)
          tmpl.replace(p, 9, id);
        // The general address must be empty for finishRoad to reach the success address, which it
        // uses only for "9000".
        defaults()->setObject(ns::Value(""), APPayKeys::kReturnUrl);
        defaults()->setObject(ns::Value(tmpl), APPayKeys::kSuccessReturnUrl);
      }
      return "trade_no=\"" + tradeNo + "\"&pay_phase_id=\"" + payPhase +
             "\"&biz_type=\"trade\"&biz_sub_type=\"TRADE\"&app_name=\"" + appName +
             "\"&extern_token=\"" + externToken + "\"&appenv=\"" + appEnv +
             "\"&pay_channel_id=\"paylane_sdk\"";
    }
    break;
  }
  // 4. Mobile cashier page.
  if (contains(url, hosts.h5Cashier + "/cashier/mobilepay.htm")) return jsonForm();
  // payInterceptorWithUrl then returns NO and no payment starts.
  return std::nullopt;
}
