// One game callback raised while the game had not installed its callback yet: the callback type
// and its result dictionary (nil or a dictionary). Queued by SModule until delivery.
#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

// The callback types the game receives, with the result that goes with each.
enum SCallBackType : long long {
  SCallBackInitSuccess = 0,           // no result
  SCallBackInitFailure = 1,           // the error's dictionary
  SCallBackLoginSuccess = 2,          // the user's dictionary
  SCallBackLoginFailure = 3,          // the error's dictionary (failure or cancel)
  SCallBackLogout = 4,                // account switch: the old account is logged out
  SCallBackAccountSwitchFailure = 5,  // the error's dictionary
  SCallBackPaySuccess = 6,            // no result
  SCallBackPayFailure = 7,            // the error's dictionary (failure or cancel)
  SCallBackAntiAddictionSuccess = 8,  // {"result": decimal text of the query's value}
  SCallBackAntiAddictionFailure = 9,  // the error's dictionary
};

class SCallBackCache : public ns::Object {
 public:
  SCallBackCache(long long action, ns::Value result)
      : action_(action), result_(std::move(result)) {}
  std::string className() const override { return "SCallBackCache"; }

  long long action() const { return action_; }
  void setAction(long long action) { action_ = action; }
  const ns::Value& result() const { return result_; }
  void setResult(ns::Value result) { result_ = std::move(result); }

 private:
  long long action_;
  ns::Value result_;
};
