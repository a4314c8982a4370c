// One order the game asked the checkout to pay: what the game asked for, the amounts the screen
// derives from it, the caller's two result blocks, and the payment of it that is out (sent to the
// platform server, or handed to the payment provider). The checkout screen shows an order; the
// order outlives the screen while a payment is out, so an answer that comes after the player
// left still reaches the game, once. At most one order is open or paying at a time (`busy`): the
// checkout refuses another meanwhile rather than let one order's answer reach another's blocks.
// Not for top-ups of the user centre. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Timer.h"

class TQPayOrder : public std::enable_shared_from_this<TQPayOrder> {
 public:
  // (message, money)
  using SuccessBlock = std::function<void(const std::string& message, const std::string& money)>;
  // (message, code, money)
  using FailedBlock = std::function<void(const std::string& message, const std::string& code,
                                         const std::string& money)>;
  // A payment's number within its order.
  using Payment = unsigned long;

  // How long after the player came back from the provider's app the order waits for its answer
  // before the payment counts as cancelled, in seconds on the loop's clock.
  static constexpr double kProviderGrace = 3;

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
  Payment beginPayment();
  // True once, for the payment that is out: the caller then reports its result. An answer for a
  // payment that ended already (or for an earlier one) gets false and is dropped.
  bool endPayment(Payment payment);
  bool isPaying() const { return paying_; }

  // After `payment` was handed to the provider: when the player left the app for another one and
  // comes back, and no answer comes within kProviderGrace, the payment ends and `silent` runs.
  void awaitProvider(Payment payment, std::function<void()> silent);

  // The caller's blocks, when given.
  void succeed(const std::string& message) const;
  void fail(const std::string& message, const std::string& code) const;

 private:
  void stopWaiting();
  void appResigned();
  void appBecameActive();

  bool open_ = false;
  bool paying_ = false;
  Payment payment_ = 0;
  // The provider wait: the URLs the app had opened at the hand-off, whether the app left since,
  // what to run when the answer never comes, and the grace timer once the player is back.
  std::size_t openedAtHandOff_ = 0;
  bool leftApp_ = false;
  std::function<void()> silent_;
  std::shared_ptr<ns::Object> resignObserver_, activeObserver_;
  std::shared_ptr<ns::Timer> grace_;
};
