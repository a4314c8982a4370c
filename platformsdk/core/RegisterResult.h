// The reply of the registration with a name and a password; `sign` and `sinceTime` are never
// filled. Values are kept as the reply carries them (a number stays a number); a missing key leaves
// nil.
#pragma once

#include <memory>

#include "platformsdk/core/TQBaseResponse.h"

class RegisterResult : public TQBaseResponse {
 public:
  std::string className() const override { return "RegisterResult"; }

  static std::shared_ptr<RegisterResult> responseWithDic(const ns::Value& dic);

  ns::Value userName;
  ns::Value userPwd;
  ns::Value sign;
  ns::Value sinceTime;
};
