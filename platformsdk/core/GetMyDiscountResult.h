// The user's voucher balance.
// Values are kept as the reply carries them (a number stays a number); a missing key leaves nil.
#pragma once

#include <memory>

#include "platformsdk/core/TQBaseResponse.h"

class GetMyDiscountResult : public TQBaseResponse {
 public:
  std::string className() const override { return "GetMyDiscountResult"; }
  static std::shared_ptr<GetMyDiscountResult> responseWithDic(const ns::Value& dic);

  ns::Value discountNum;
};
