/*
 * Takes a parsed server answer apart once, in the constructor, and afterwards serves the parts
 * from its own fields. The constructor reads leniently, while isEnvelope works on the raw answer
 * and judges strictly whether a usable code was there.
 */
#include "gamesdk/SHttpEntityBase.h"

#include <cmath>
#include <string_view>

#include "platform/foundation/Describe.h"

SHttpEntityBase::SHttpEntityBase(const ns::Value& response) {
  // Anything but a dictionary (an array, a bare value) cannot carry the envelope's keys.
  if (!response.isDictionary()) {
    absent_ = true;
    code_ = -1;
    message_ = "Parse error";
    return;
  }
  response_ = response;
  code_ = response["errno"].integerValue();
  const ns::Value& message = response["errmsg"];
  if (message.isString())
    message_ = *message.asString();
  else if (!message.isNil() && !message.isNull())
    message_ = message.stringValue();
  if (response["data"].isDictionary()) jsonData_ = response["data"];
}

bool SHttpEntityBase::isEnvelope(const ns::Value& answer) {
  if (!answer.isDictionary()) return false;
  const ns::Value& status = answer["errno"];
  if (const std::string* text = status.asString()) {
    // One leading minus is allowed: "-12" passes, while "-", "" and "1.5" do not.
    std::string_view digits(*text);
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
    return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  }
  if (!status.isNumber() || status.isBool()) return false;
  const double value = status.doubleValue();
  // 1.0 passes and 1.5 does not; infinity has to be ruled out separately because trunc returns it
  // unchanged.
  return std::isfinite(value) && value == std::trunc(value);
}

std::shared_ptr<SHttpEntityBase> SHttpEntityBase::copy() const {
  // A nil response fails the dictionary check again, so the copy of a parse error is a parse error
  // too.
  return std::make_shared<SHttpEntityBase>(response_.isNil() ? ns::Value() : response_);
}

std::optional<std::string> SHttpEntityBase::textOf(const ns::Value& value) {
  if (const std::string* text = value.asString()) return *text;
  if (value.isNumber()) return ns::describe(value);
  return std::nullopt;
}
