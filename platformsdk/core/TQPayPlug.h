// Hands a signed Paylane order to the payment provider and turns the provider's result dictionary
// into the result block of the screen that asked. Each doPay keeps its own block until its
// payment is answered, once: by the provider's own callback for that payment, or by a result that
// comes through the return URL, which the provider takes only for the payment it holds (the
// latest one still out; one it refused or ended has been answered already). So a top-up started
// while a checkout's payment is out never takes the checkout's result, nor the reverse. Keeps the
// pay way, order and last result for the process. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platformsdk/core/PaylaneInfo.h"

// The payment provider as the plug sees it. Whoever builds the provider's facade installs an
// adapter with `TQPayPlug::setPaylaneService`; until then no order can be handed over.
class PaylaneService {
 public:
  using Callback = std::function<void(const ns::Value& resultDic)>;
  virtual ~PaylaneService() = default;
  // Hands the signed order to the provider; the application's return URL carries `scheme`.
  virtual void payOrder(const ns::Value& orderString, const std::string& scheme,
                        Callback callback) = 0;
  // The application's return URL from the provider (host "safepay"); the standby callback gets
  // the result when no order callback is waiting. A provider without return URLs ignores it.
  virtual void processOrderWithPaymentResult(const std::string& url, Callback standbyCallback) {
    (void)url, (void)standbyCallback;
  }
  // Whether the provider shows a page of its own in this app (its web cashier, its confirm dialog)
  // for the payment under way. That page ends the payment itself, so a wait for the wallet app
  // never runs out while it shows.
  virtual bool showsOwnPage() const { return false; }
  // The caller is done with the payment it handed over (its order ended, or the screen holding
  // the provider's page closes): the provider closes its own pages for it as the player's close
  // would and ends its road, answering the payment once (a cancel where nothing happened on its
  // page yet, else unknown). The caller drops an answer it no longer waits for.
  virtual void endPayment() {}
};

class TQPayPlug : public ns::Object {
 public:
  std::string className() const override { return "TQPayPlug"; }

  static constexpr unsigned long kPayWayPaylane = 0;
  static constexpr const char* kUnknownDomain = "支付结果未知";
  // Whether a result's error says its outcome is unknown.
  static bool isUnknown(const ns::ErrorPtr& error);

  // (pay way, message, error or nullptr).
  using Block = std::function<void(unsigned long payWay, const std::string& message,
                                   const ns::ErrorPtr& error)>;

  static std::shared_ptr<TQPayPlug> sharedInstance();

  static void setPaylaneService(std::shared_ptr<PaylaneService> service);
  static std::shared_ptr<PaylaneService> paylaneService();
  // "TavikPaylaneScheme" followed by the game id: the scheme the return routing expects.
  static std::string returnScheme();

  // A payment's number at the plug.
  using Payment = unsigned long;

  // Keeps the block for this payment; pay way 0 starts the Paylane hand-off, any other does
  // nothing. Returns the payment's number (the block may have run already).
  Payment doPay(Block block);
  // The caller is done with `payment`: when the provider still holds it (it is the latest payment
  // not yet answered), the provider ends it and answers it once through its block, which the
  // caller may then drop. A payment answered already, or one the provider no longer holds,
  // changes nothing.
  void endPayment(Payment payment);
  // Whether the provider shows a page of its own for the payment under way (see PaylaneService).
  static bool providerShowsOwnPage();

  unsigned long payWay() const { return payWay_; }
  void setPayWay(unsigned long payWay) { payWay_ = payWay; }
  const std::shared_ptr<PaylaneInfo>& paylaneInfo() const { return paylaneInfo_; }
  void setPaylaneInfo(std::shared_ptr<PaylaneInfo> info) { paylaneInfo_ = std::move(info); }

  // The provider's result: "resultStatus" "9000" succeeds, "6001" is a cancel, anything else a
  // failure; the error carries the status as its code and "memo" under "ErrorInfo". A result whose
  // "outcome" is "unknown" (the provider cannot tell whether the money moved, such as a wallet's
  // success that names no order) is neither, whatever its status: the message is
  // TQPayAPI::kOutcomeUnknown and the error's domain kUnknownDomain.
  // A result through the return URL goes to the latest payment still out; with none out it is
  // only kept.
  const ns::Value& paylaneResultDic() const { return paylaneResultDic_; }
  void setPaylaneResultDic(const ns::Value& resultDic);

 private:
  void Paylane(Payment payment);
  // The block of a payment still out, which is then no longer out; nullptr when it was answered.
  Block take(Payment payment);
  void deliverPaylaneResult(const ns::Value& resultDic, const Block& block);

  unsigned long payWay_ = kPayWayPaylane;
  std::shared_ptr<PaylaneInfo> paylaneInfo_;
  ns::Value paylaneResultDic_;
  Payment lastPayment_ = 0;
  // The payments not answered yet, oldest first.
  std::vector<std::pair<Payment, Block>> out_;
};
