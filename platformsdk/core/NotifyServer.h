// A WeChat order's page address and message; its message has a property of its own (`messge`), the
// inherited `mesage` stays nil. Values are kept as the reply carries them (a number stays a
// number); a missing key leaves nil.
#pragma once

#include <memory>

#include "platformsdk/core/TQBaseResponse.h"

class NotifyServer : public TQBaseResponse {
 public:
  std::string className() const override { return "NotifyServer"; }

  static std::shared_ptr<NotifyServer> responseWithDic(const ns::Value& dic);

  ns::Value messge;
  ns::Value url;
};
