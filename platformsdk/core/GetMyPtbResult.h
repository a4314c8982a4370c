// The user's platform-coin balance.
// Values are kept as the reply carries them (a number stays a number); a missing key leaves nil.
#pragma once

#include <memory>

#include "platformsdk/core/TQBaseResponse.h"

class GetMyPtbResult : public TQBaseResponse {
 public:
  std::string className() const override { return "GetMyPtbResult"; }
  static std::shared_ptr<GetMyPtbResult> responseWithDic(const ns::Value& dic);

  ns::Value ptb;
};
