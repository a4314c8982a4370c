/*
 * Takes an order from opening to its single result, using the open, paying and ended flags.
 * beginPayment hands out a number, endPayment accepts the answer that carries it, and the caller
 * then reports through succeed, fail or failUnknown. Failures wait in failure_ until endIfLeft
 * finds the screen closed and nothing out.
 */
#include "platformsdk/core/TQPayOrder.h"

#include <utility>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

namespace {

// Weak, so this record doesn't keep an order alive; busy() finds nothing once its owners let go.
std::weak_ptr<TQPayOrder>& busyOrder() {
  static std::weak_ptr<TQPayOrder> order;
  return order;
}

}  // namespace

TQPayOrder::~TQPayOrder() = default;

std::shared_ptr<TQPayOrder> TQPayOrder::busy() {
  auto order = busyOrder().lock();
  return order && !order->ended_ && (order->open_ || order->paying_) ? order : nullptr;
}

void TQPayOrder::setOpen(bool open) {
  open_ = open;
  if (open)
    busyOrder() = weak_from_this();
  else
    endIfLeft();
}

TQPayOrder::Payment TQPayOrder::beginPayment() {
  if (ended_ || unknown_) {
    ns::log(ns::format("订单 %@ 已结束或结果未知，不再支付", ns::Value(cpExtend)));
    return 0;
  }
  providerWait_.stop();
  providerRoad_ = nullptr;
  paying_ = true;
  busyOrder() = weak_from_this();
  // Counts from 1, so 0 stays free to mean refused.
  return ++payment_;
}

bool TQPayOrder::endPayment(Payment payment) {
  // The answer must be for the payment out now, not only for this order: an earlier payment's
  // late answer would end the current one with another payment's outcome.
  if (!paying_ || payment == 0 || payment != payment_) {
    ns::log(ns::format("支付结果已过期，不再送达：订单 %@ 第 %lu 次支付%@", ns::Value(cpExtend),
                       payment, ns::Value(unknown_ ? "（结果未知后的应答）" : "")));
    return false;
  }
  // Cleared before the road runs, so an answer given inside that call fails the check above. The
  // order itself doesn't end here: a caller that got true must report, or an order whose screen
  // has closed is left without a result.
  paying_ = false;
  providerWait_.stop();
  // Taken first: the provider may answer the end at once, and that answer comes back here.
  if (auto road = std::exchange(providerRoad_, nullptr)) road();
  return true;
}

void TQPayOrder::holdProviderRoad(Payment payment, std::function<void()> endRoad) {
  if (!paying_ || payment != payment_) return;  // answered already: its road has ended
  providerRoad_ = std::move(endRoad);
}

void TQPayOrder::endProviderRoad() {
  if (!paying_) return;
  if (auto road = std::exchange(providerRoad_, nullptr)) road();
}

void TQPayOrder::awaitProvider(Payment payment, std::function<void()> silent) {
  if (!paying_ || payment != payment_) return;
  // The wait is a member of the order, so a strong capture would make the order own itself while
  // waiting.
  std::weak_ptr<TQPayOrder> weak = weak_from_this();
  providerWait_.start([weak, payment, silent = std::move(silent)] {
    auto self = weak.lock();
    if (!self || !self->endPayment(payment)) return;
    ns::log(ns::format("支付无应答，结果未知：订单 %@", ns::Value(self->cpExtend)));
    if (silent) silent();
  });
}

void TQPayOrder::succeed(const std::string& message) {
  if (ended_) return;
  // Set before the block runs, so a call back into the order can't deliver a second result.
  ended_ = true;
  if (success) success(message, money);
}

void TQPayOrder::fail(const std::string& message, const std::string& code) {
  if (!unknown_) failure_.emplace(message, code);
  endIfLeft();
}

void TQPayOrder::failUnknown() {
  unknown_ = true;
  failure_.emplace(kUnknown, kUnknownCode);
  endIfLeft();
}

void TQPayOrder::endIfLeft() {
  // While the screen shows, fail stores its failure and stops here; setOpen(false) later gets past
  // this line and delivers it.
  if (ended_ || open_ || paying_) return;
  ended_ = true;
  if (!failure_) {
    ns::log("订单未支付即关闭，按取消处理");
    failure_.emplace(kCancelled, kCancelCode);
  }
  if (failed) failed(failure_->first, failure_->second, money);
}
