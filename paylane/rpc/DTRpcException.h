// What a failed synchronous RPC call raises: name "DTRpcException", the error's description as
// reason, the error's user info (with the operation under "operation") and its code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Value.h"

class DTRpcException : public ns::Exception {
 public:
  DTRpcException(std::string name, std::string reason, ns::Dictionary userInfo, std::int32_t code)
      : ns::Exception(std::move(name), std::move(reason)), userInfo_(std::move(userInfo)), code_(code) {}

  // A missing reason becomes "发生未知错误".
  static DTRpcException exceptionWithName(std::string name, std::optional<std::string> reason,
                                          ns::Dictionary userInfo, std::int32_t code) {
    return DTRpcException(std::move(name), reason ? std::move(*reason) : "发生未知错误", std::move(userInfo), code);
  }
  [[noreturn]] static void raise(std::int32_t code, std::optional<std::string> message, ns::Dictionary userInfo = {}) {
    throw exceptionWithName("DTRpcException", std::move(message), std::move(userInfo), code);
  }

  std::int32_t code() const { return code_; }
  const ns::Dictionary& userInfo() const { return userInfo_; }

 private:
  ns::Dictionary userInfo_;
  std::int32_t code_;
};
