/*
 * Sends one wallet order for the entered money, marked "plw" or "wx" by channel, and passes the
 * reply to that channel's payment step or to orderFailed.
 */
#include "platformsdk/usercenter/TQSuWalletVC.h"

#include "platformsdk/core/NSObject+TQPayAPI.h"
#include "platformsdk/core/TQValueText.h"

void TQSuWalletVC::payOrder() {
  std::weak_ptr<TQSuWalletVC> weak = std::static_pointer_cast<TQSuWalletVC>(self());
  // Read once and captured, so the reply goes to the channel the order was made for, whatever
  // isPaylane says by then.
  const bool paylane = isPaylane();
  TQPayAPI::doBuyWalletWithMoney(
      ns::Value(money), ns::Value(paylane ? "plw" : "wx"),
      [weak, paylane](const std::shared_ptr<PaylaneInfo>& order) {
        auto me = weak.lock();
        if (!me) return;
        if (paylane) {
          me->payByPaylane(order, nullptr);
        } else {
          // The order's "c" is the pay page here.
          me->payByWeChat(order ? TQValueText::textOrEmpty(order->signStr) : std::string(),
                          nullptr);
        }
      },
      [weak](const ns::Value& message) {
        if (auto me = weak.lock()) me->orderFailed(message);
      });
}
