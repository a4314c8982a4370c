/*
 * Supplies the coin side of a top-up: which order to ask for and what follows a payment. The
 * balance first comes from dataDic and is replaced when doCheckPtb gets its answer. The base's
 * doPay calls payOrder, and both channels lead to paySuccess, which reads the balance again
 * instead of adding the amount. Callbacks hold the screen weakly, so an answer that outlives it
 * does nothing.
 */
#include "platformsdk/usercenter/TQSuPtbVC.h"

#include "platform/foundation/Dispatch.h"
#include "platformsdk/core/NSObject+TQPayAPI.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQValueText.h"

void TQSuPtbVC::_initUI() {
  TQSuRechargeVC::_initUI();
  ptbL->setText(TQValueText::textOrEmpty(dataDic["money"]));
  doCheckPtb();
}

void TQSuPtbVC::paySuccess() {
  std::weak_ptr<TQSuPtbVC> weak = std::static_pointer_cast<TQSuPtbVC>(self());
  ns::dispatchMain([weak] {
    if (auto me = weak.lock()) me->doCheckPtb();
  });
}

void TQSuPtbVC::doCheckPtb() {
  auto share = ShareVale::sharedInstance();
  ns::Dictionary d;
  auto app = share->appID();
  d.setObject("z", app ? ns::Value(*app) : ns::Value());
  d.setObject("b", share->userName());
  std::weak_ptr<TQSuPtbVC> weak = std::static_pointer_cast<TQSuPtbVC>(self());
  NetWorkManager::sharedInstance()->PostCouponURL(
      "Ttbpay/getTTB", ns::Value(std::move(d)),
      [weak](const ns::Value& reply) {
        auto me = weak.lock();
        // Status 1 alone counts; with another status the label keeps its text and the owner's
        // block is not run.
        if (!me || reply["z"].intValue() != 1) return;
        const std::string balance = TQValueText::textOrEmpty(reply["b"]);
        me->ptbL->setText(balance);
        if (me->doRefreshBlock) me->doRefreshBlock(balance);
      },
      [](const ns::ErrorPtr&) {});
}

void TQSuPtbVC::payOrder() {
  std::weak_ptr<TQSuPtbVC> weak = std::static_pointer_cast<TQSuPtbVC>(self());
  auto failed = [weak](const ns::Value& message) {
    if (auto me = weak.lock()) me->orderFailed(message);
  };
  if (isPaylane()) {
    TQPayAPI::doBuyPtbByPaylaneWithMoney(
        ns::Value(money),
        [weak](const std::shared_ptr<PaylaneInfo>& order) {
          auto me = weak.lock();
          if (!me) return;
          me->payByPaylane(order, [weak](const std::string& message) {
            auto me = weak.lock();
            // The provider's message is the sole sign of success here, compared as exact text, so
            // a changed wording would stop the balance check.
            if (me && message == "充值成功") me->paySuccess();
          });
        },
        failed);
    return;
  }
  TQPayAPI::doBuyPtbByWxWithMoney(
      ns::Value(money),
      [weak](const std::shared_ptr<NotifyServer>& order) {
        auto me = weak.lock();
        if (!me) return;
        // A return from the page does not tell whether the player paid, so the balance is read
        // each time.
        me->payByWeChat(order ? TQValueText::textOrEmpty(order->url) : std::string(), [weak] {
          if (auto me = weak.lock()) me->paySuccess();
        });
      },
      failed);
}
