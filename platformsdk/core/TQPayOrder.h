// One order the game asked the checkout to pay: what the game asked for, the amounts the screen
// derives from it, the caller's two result blocks, and the payment of it that is out (sent to the
// platform server, or handed to the payment provider). The checkout screen shows an order; the
// order outlives the screen while a payment is out, so an answer that comes after the player
// left still reaches the game. Whatever happens, the caller hears exactly once per order: a paid
// payment ends the order at once; a failed one while the screen shows is only kept, since the
// player may try again, and the order ends with it (or, with no failure, as a cancel) once the
// screen has closed and nothing is out. A payment whose outcome is unknown (the money may have
// moved, nothing readable says whether) ends the order with that, and it is never paid again.
// At most one order is open or paying at a time (`busy`):
// the checkout refuses another meanwhile rather than let one order's answer reach another's
// blocks. Not for top-ups of the user centre. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platformsdk/core/NSObject+TQPayAPI.h"
#include "platformsdk/core/TQProviderWait.h"

class TQPayOrder : public std::enable_shared_from_this<TQPayOrder> {
 public:
  // (message, money)
  using SuccessBlock = std::function<void(const std::string& message, const std::string& money)>;
  // (message, code, money)
  using FailedBlock = std::function<void(const std::string& message, const std::string& code,
                                         const std::string& money)>;
  // A payment's number within its order.
  using Payment = unsigned long;

  // The result of an order the player left without paying (nothing paid, no failure met).
  static constexpr const char* kCancelled = "取消充值";
  static constexpr const char* kCancelCode = "6001";

  // The result of an order whose payment's outcome is not known.
  static constexpr const char* kUnknown = TQPayAPI::kOutcomeUnknown;
  static constexpr const char* kUnknownCode = TQPayAPI::kOutcomeUnknownCode;

  // How long after the player came back from the provider's app the order waits for its answer
  // before the payment's outcome counts as unknown, in seconds on the loop's clock.
  static constexpr double kProviderGrace = TQProviderWait::kGrace;

  ~TQPayOrder();

  // What the game asked for; `money` never changes and is the amount both blocks report.
  std::string roleId, serverId, money, cpExtend, productName, productDesc;
  // Derived by the screen: the amount after the coupon, the payable amount, the chosen coupon.
  std::string couponMoney, realMoney;
  std::optional<std::string> couponId;
  SuccessBlock success;
  FailedBlock failed;

  // The order whose checkout is open or whose payment is out, if any.
  static std::shared_ptr<TQPayOrder> busy();

  // The screen shows the order (true) or has closed (false).
  void setOpen(bool open);
  bool isOpen() const { return open_; }

  // A payment goes out: its answer is awaited until `endPayment`. Makes this order the busy one.
  // Never after the order ended or met an unknown outcome: then it returns 0, which no answer
  // ends, and nothing may be sent.
  Payment beginPayment();
  // True once, for the payment that is out: the caller then reports its result. An answer for a
  // payment that ended already, or for an earlier payment of this order while a later one is out,
  // gets false and is logged with the order's reference, never delivered.
  bool endPayment(Payment payment);
  bool isPaying() const { return paying_; }

  // After `payment` was handed to the provider: when the player left the app for another one and
  // comes back, and no answer comes within kProviderGrace, the payment ends and `silent` runs
  // (its outcome is then unknown).
  void awaitProvider(Payment payment, std::function<void()> silent);
  // The provider's road that `payment` started, and how to end it. Whenever the payment ends
  // (whatever ended it) the road is ended too, so the provider does not hold on to a payment
  // nobody waits for and refuse the next one; ending a road the provider has answered already
  // must do nothing. Its answer then comes to an ended payment and is dropped.
  void holdProviderRoad(Payment payment, std::function<void()> endRoad);
  // Ends the provider's road of the payment out now, which stays out: the provider's answer to
  // the end (a cancel or unknown) ends it. For the screen that holds the provider's page closing.
  void endProviderRoad();

  // A payment of the order was paid: the caller's success block runs, and the order has ended.
  void succeed(const std::string& message);
  // A payment failed, or the order was refused: the failure the order ends with, at once when
  // the screen has closed (or never opened) and nothing is out, else once that is so.
  void fail(const std::string& message, const std::string& code);
  // A payment's outcome is unknown: the order ends with kUnknown as `fail` would, no later failure
  // replaces it, and no payment of it goes out again.
  void failUnknown();
  bool isUnknown() const { return unknown_; }
  // The caller has had the order's result.
  bool hasEnded() const { return ended_; }

 private:
  // Ends the order once the screen is closed and no payment is out.
  void endIfLeft();

  bool open_ = false;
  bool paying_ = false;
  bool ended_ = false;
  bool unknown_ = false;
  // The last failure met while the screen showed: (message, code).
  std::optional<std::pair<std::string, std::string>> failure_;
  Payment payment_ = 0;
  TQProviderWait providerWait_;
  std::function<void()> providerRoad_;
};
