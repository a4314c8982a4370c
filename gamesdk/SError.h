// An error of the game SDK: an integer code and a message. Its dictionary form ("code" as text,
// "message") is the result of every failure callback. Immutable.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gamesdk/SEntityBase.h"

namespace ns {
class Error;
}

class SError : public SEntityBase {
 public:
  SError(long long code, std::optional<std::string> message)
      : code_(code), message_(std::move(message)) {}
  // initWithError: the code and the localized description of a platform error.
  explicit SError(const ns::Error& error);
  std::string className() const override { return "SError"; }

  static std::shared_ptr<SError> errorWithCode(long long code, std::optional<std::string> message);
  static std::shared_ptr<SError> errorWithError(const ns::Error& error);

  long long code() const { return code_; }
  const std::optional<std::string>& message() const { return message_; }

  // "code" as "%ld", "message" (left out when nil).
  ns::Value getPropertys() const override;
  std::shared_ptr<SEntityBase> copy() const override;

 private:
  long long code_ = 0;
  std::optional<std::string> message_;
};

using SErrorPtr = std::shared_ptr<SError>;
