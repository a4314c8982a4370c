// The reply of a platform-coin order.
// Values are kept as the reply carries them (a number stays a number); a missing key leaves nil.
#pragma once

#include <memory>

#include "platformsdk/core/TQBaseResponse.h"

class PtbPay : public TQBaseResponse {
 public:
  std::string className() const override { return "PtbPay"; }

  static std::shared_ptr<PtbPay> responseWithDic(const ns::Value& dic);

  ns::Value orderID;
};
