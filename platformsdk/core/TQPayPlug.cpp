#include "platformsdk/core/TQPayPlug.h"

#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platformsdk/core/NSObject+TQPayAPI.h"
#include "platformsdk/core/ShareVale.h"

namespace {
std::shared_ptr<PaylaneService>& installedService() {
  static std::shared_ptr<PaylaneService> service;
  return service;
}
}  // namespace

std::shared_ptr<TQPayPlug> TQPayPlug::sharedInstance() {
  static std::once_flag once;
  static std::shared_ptr<TQPayPlug> instance;
  std::call_once(once, [] { instance = std::make_shared<TQPayPlug>(); });
  return instance;
}

void TQPayPlug::setPaylaneService(std::shared_ptr<PaylaneService> service) {
  installedService() = std::move(service);
}
std::shared_ptr<PaylaneService> TQPayPlug::paylaneService() { return installedService(); }

std::string TQPayPlug::returnScheme() {
  return "TavikPaylaneScheme" + ShareVale::sharedInstance()->gameID().value_or("");
}

TQPayPlug::Payment TQPayPlug::doPay(Block block) {
  const Payment payment = ++lastPayment_;
  out_.emplace_back(payment, std::move(block));
  if (payWay_ == kPayWayPaylane) Paylane(payment);
  return payment;
}

void TQPayPlug::endPayment(Payment payment) {
  // The provider holds one payment, the latest handed over: ending an older one would end
  // another caller's.
  if (out_.empty() || out_.back().first != payment) return;
  auto keep = shared_from_this();
  if (auto service = paylaneService()) service->endPayment();
}

bool TQPayPlug::providerShowsOwnPage() {
  auto service = paylaneService();
  return service && service->showsOwnPage();
}

TQPayPlug::Block TQPayPlug::take(Payment payment) {
  for (auto it = out_.begin(); it != out_.end(); ++it) {
    if (it->first != payment) continue;
    Block block = std::move(it->second);
    out_.erase(it);
    // An empty block still counts as answered: it is not an absent one.
    return block ? block : [](unsigned long, const std::string&, const ns::ErrorPtr&) {};
  }
  return nullptr;
}

void TQPayPlug::Paylane(Payment payment) {
  auto service = paylaneService();
  if (!service) {
    // No provider built in: fail with no status rather than leave the screen waiting.
    ns::log("支付服务不可用");
    paylaneResultDic_ =
        ns::Value(ns::Dictionary{{"memo", ns::Value(std::string("支付服务不可用"))}});
    deliverPaylaneResult(paylaneResultDic_, take(payment));
    return;
  }
  ns::Value order = paylaneInfo_ ? paylaneInfo_->signStr : ns::Value();
  std::weak_ptr<TQPayPlug> weak = std::static_pointer_cast<TQPayPlug>(shared_from_this());
  // The provider reports some outcomes (its own web cashier, its errors, a payment it refused or
  // ended) only here and never through the return URL; it delivers each payment once, to one of
  // the two roads.
  service->payOrder(order, returnScheme(), [weak, payment](const ns::Value& resultDic) {
    ns::log(ns::format("回调 = %@", resultDic));
    auto self = weak.lock();
    if (!self) return;
    self->paylaneResultDic_ = resultDic;
    if (Block block = self->take(payment))
      self->deliverPaylaneResult(resultDic, block);
    else
      ns::log("支付结果已送达，重复的结果不再处理");
  });
}

void TQPayPlug::setPaylaneResultDic(const ns::Value& resultDic) {
  paylaneResultDic_ = resultDic;
  if (out_.empty()) return;
  deliverPaylaneResult(resultDic, take(out_.back().first));
}

bool TQPayPlug::isUnknown(const ns::ErrorPtr& error) {
  return error && error->domain() == kUnknownDomain;
}

void TQPayPlug::deliverPaylaneResult(const ns::Value& resultDic, const Block& block) {
  const ns::Value& status = resultDic["resultStatus"];
  const std::string* statusText = status.asString();
  // Decided before the status: an unknown outcome is never read as paid nor as refused.
  const std::string* outcome = resultDic["outcome"].asString();
  if (outcome && *outcome == "unknown") {
    ns::log(ns::format("支付结果未知: %@", resultDic));
    auto error = ns::Error::errorWithDomain(kUnknownDomain, static_cast<long>(status.integerValue()));
    if (block) block(payWay_, TQPayAPI::kOutcomeUnknown, error);
    return;
  }
  if (statusText && *statusText == "9000") {
    if (block) block(payWay_, "充值成功", nullptr);
    return;
  }
  ns::Dictionary userInfo;
  if (!resultDic["memo"].isNil()) userInfo.setObject("ErrorInfo", resultDic["memo"]);
  bool cancelled = statusText && *statusText == "6001";
  auto error = ns::Error::errorWithDomain(cancelled ? "支付失败,用户取消支付" : "支付失败",
                                          static_cast<long>(status.integerValue()), userInfo);
  if (block) block(payWay_, cancelled ? "取消充值" : "充值失败", error);
}
