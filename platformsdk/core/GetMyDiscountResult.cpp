/*
 * Fills a voucher balance reply from the one-letter keys z, b and c, without converting values.
 */
#include "platformsdk/core/GetMyDiscountResult.h"

std::shared_ptr<GetMyDiscountResult> GetMyDiscountResult::responseWithDic(const ns::Value& dic) {
  auto response = std::make_shared<GetMyDiscountResult>();
  response->code = dic["z"];
  response->discountNum = dic["b"];
  response->mesage = dic["c"];
  return response;
}
