/*
 * Fills an order reply from the one-letter keys z, c and b, without converting values.
 */
#include "platformsdk/core/DiscountPayWay.h"

std::shared_ptr<DiscountPayWay> DiscountPayWay::responseWithDic(const ns::Value& dic) {
  auto response = std::make_shared<DiscountPayWay>();
  response->code = dic["z"];
  response->mesage = dic["c"];
  response->orderID = dic["b"];
  return response;
}
