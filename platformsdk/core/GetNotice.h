// The login notice: status and message of the reply, and the notice's text, state and id from
// its "data". The state is always text ("%@" of what the reply carries), so 0 reads "0".
#pragma once

#include <memory>

#include "platformsdk/core/TQBaseResponse.h"

class GetNotice : public TQBaseResponse {
 public:
  std::string className() const override { return "GetNotice"; }

  static std::shared_ptr<GetNotice> responseWithDic(const ns::Value& dic);

  ns::Value content;
  std::string status;
  ns::Value noticeId;
};
