// The reply of the real-name check.
// Values are kept as the reply carries them (a number stays a number); a missing key leaves nil.
#pragma once

#include <memory>

#include "platformsdk/core/TQBaseResponse.h"

class rzResult : public TQBaseResponse {
 public:
  std::string className() const override { return "rzResult"; }

  static std::shared_ptr<rzResult> responseWithDic(const ns::Value& dic);

  bool isMustRZ = false;
  ns::Value rzStatus;
  ns::Value lmitTime;
};
