/*
 * Builds SDK errors from a code and message or from a platform error, and gives them back as a
 * dictionary in which a code of 11 reads as the text "11".
 */
#include "gamesdk/SError.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/Format.h"

SError::SError(const ns::Error& error)
    : code_(error.code()), message_(error.localizedDescription()) {}

std::shared_ptr<SError> SError::errorWithCode(long long code, std::optional<std::string> message) {
  return std::make_shared<SError>(code, std::move(message));
}

std::shared_ptr<SError> SError::errorWithError(const ns::Error& error) {
  return std::make_shared<SError>(error);
}

ns::Value SError::getPropertys() const {
  ns::Dictionary d;
  d.setObject("code", ns::format("%ld", code_));
  putText(d, "message", message_);
  return d;
}

std::shared_ptr<SEntityBase> SError::copy() const {
  // Rebuilt from the two fields, since the SError constructors leave the base's origin nil.
  return std::make_shared<SError>(code_, message_);
}
