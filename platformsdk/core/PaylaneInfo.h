// The signed order string a Paylane order hands to the payment provider.
// Values are kept as the reply carries them (a number stays a number); a missing key leaves nil.
#pragma once

#include <memory>

#include "platformsdk/core/TQBaseResponse.h"

class PaylaneInfo : public TQBaseResponse {
 public:
  std::string className() const override { return "PaylaneInfo"; }

  static std::shared_ptr<PaylaneInfo> responseWithDic(const ns::Value& dic);

  ns::Value signStr;
};
