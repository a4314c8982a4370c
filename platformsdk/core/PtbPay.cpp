/*
 * Copies a coin order's reply; here "b" is the order and "c" the message.
 */
#include "platformsdk/core/PtbPay.h"

std::shared_ptr<PtbPay> PtbPay::responseWithDic(const ns::Value& dic) {
  auto response = std::make_shared<PtbPay>();
  response->code = dic["z"];
  response->mesage = dic["c"];
  response->orderID = dic["b"];
  return response;
}
