// The reply of the password, phone-code and automatic logins.
// Values are kept as the reply carries them (a number stays a number); a missing key leaves nil.
#pragma once

#include <memory>

#include "platformsdk/core/TQBaseResponse.h"

class LoginResult : public TQBaseResponse {
 public:
  std::string className() const override { return "LoginResult"; }

  static std::shared_ptr<LoginResult> responseWithDic(const ns::Value& dic);

  ns::Value userName;
  ns::Value urserPwd;
  ns::Value sign;
  ns::Value sinceTime;
  ns::Value sid;
  ns::Value rz;
  ns::Value isCancel;
  ns::Value isck;
  bool isMustRZ = false;
  ns::Value rzStatus;
  ns::Value lmitTime;
};
