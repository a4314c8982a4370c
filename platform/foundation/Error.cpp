#include "platform/foundation/Error.h"

#include "platform/foundation/Describe.h"

namespace ns {

Error::Error(std::string domain, long code, Dictionary userInfo)
    : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

std::shared_ptr<Error> Error::errorWithDomain(std::string domain, long code, Dictionary userInfo) {
  return std::make_shared<Error>(std::move(domain), code, std::move(userInfo));
}

std::string Error::localizedDescription() const {
  if (const std::string* text = userInfo_[LocalizedDescriptionKey].asString()) return *text;
  return "The operation couldn\u2019t be completed. (" + domain_ + " error " +
         std::to_string(code_) + ".)";
}

std::string Error::localizedFailureReason() const {
  const std::string* text = userInfo_[LocalizedFailureReasonErrorKey].asString();
  return text ? *text : std::string();
}

std::shared_ptr<Error> Error::underlyingError() const {
  return userInfo_[UnderlyingErrorKey].asObject<Error>();
}

std::string Error::description() const {
  std::string text = "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" +
                     localizedDescription() + "\"";
  if (!userInfo_.empty()) {
    text += " UserInfo={";
    bool first = true;
    for (const auto& [key, value] : userInfo_) {
      if (!first) text += ", ";
      first = false;
      text += key + "=" + describe(value);
    }
    text += "}";
  }
  return text;
}

bool Error::operator==(const Error& other) const {
  return domain_ == other.domain_ && code_ == other.code_ && userInfo_ == other.userInfo_;
}

}  // namespace ns
