// The envelope of a game SDK server answer: "errno" as the code (0 is success), "errmsg" as the
// message and "data" as the payload. An answer that is not a dictionary reads as no answer
// (code -1, "Parse error"); one without a readable "errno" reads as code 0, so a caller whose
// answer may have moved money asks isEnvelope first. Immutable; copies rebuild from the same
// answer. Not a transport.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class SHttpEntityBase : public ns::Object {
 public:
  // initWithResponse: the parsed answer, or nil.
  explicit SHttpEntityBase(const ns::Value& response);
  std::string className() const override { return "SHttpEntityBase"; }

  // Whether a parsed answer is the server's envelope at all: a dictionary whose "errno" is a
  // whole number or the text of one. Anything else (an array, `{}`, an "errno" of null, true or
  // "ok") says nothing the server decided.
  static bool isEnvelope(const ns::Value& answer);

  bool success() const { return code_ == 0 && !absent_; }
  std::int64_t code() const { return code_; }
  const std::optional<std::string>& message() const { return message_; }
  // The whole answer dictionary (nil when there was none).
  const ns::Value& response() const { return response_; }
  // "data" when it is a dictionary, else nil.
  const ns::Value& jsonData() const { return jsonData_; }

  virtual std::shared_ptr<SHttpEntityBase> copy() const;

 protected:
  // A field read as text: a text as it stands, a number as its text; anything else is nil.
  static std::optional<std::string> textOf(const ns::Value& value);

 private:
  bool absent_ = false;
  std::int64_t code_ = 0;
  std::optional<std::string> message_;
  ns::Value response_;
  ns::Value jsonData_;
};

using SHttpEntityBasePtr = std::shared_ptr<SHttpEntityBase>;
