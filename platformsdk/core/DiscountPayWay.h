// The reply of a wallet, voucher or star-coin order.
// Values are kept as the reply carries them (a number stays a number); a missing key leaves nil.
#pragma once

#include <memory>

#include "platformsdk/core/TQBaseResponse.h"

class DiscountPayWay : public TQBaseResponse {
 public:
  std::string className() const override { return "DiscountPayWay"; }

  static std::shared_ptr<DiscountPayWay> responseWithDic(const ns::Value& dic);

  ns::Value orderID;
};
