// An error as the platform reports one: a domain, a code and a user-info dictionary, plus the
// standard user-info keys and domains. Passed by value where a function reports a failure, or
// held as a shared object inside a dynamic value (an underlying error in user info). The errors the
// platform makes itself describe themselves in the app's language (systemLanguage()).
// Not an exception: nothing is thrown.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ns {

// Domains.
inline constexpr const char* CocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr const char* URLErrorDomain = "NSURLErrorDomain";
inline constexpr const char* POSIXErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char* OSStatusErrorDomain = "NSOSStatusErrorDomain";

// User-info keys.
inline constexpr const char* LocalizedDescriptionKey = "NSLocalizedDescription";
inline constexpr const char* LocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* LocalizedRecoverySuggestionErrorKey = "NSLocalizedRecoverySuggestion";
inline constexpr const char* UnderlyingErrorKey = "NSUnderlyingError";
inline constexpr const char* DebugDescriptionErrorKey = "NSDebugDescription";
inline constexpr const char* FilePathErrorKey = "NSFilePath";
inline constexpr const char* URLErrorFailingURLErrorKey = "NSErrorFailingURLKey";
inline constexpr const char* URLErrorFailingURLStringErrorKey = "NSErrorFailingURLStringKey";

// The language of the platform's own texts for this app (error descriptions, HTTP status texts):
// Chinese when the main bundle's development region is Chinese ("zh", "zh-Hans", "zh_CN", "zh-SG"
// and the like), else English. Traditional Chinese regions keep English: no texts ship for them.
enum class SystemLanguage { English, Chinese };
SystemLanguage systemLanguage();
// `english` or `chinese`, as systemLanguage() asks.
const char* systemText(const char* english, const char* chinese);

class Error : public Object {
 public:
  Error() = default;
  Error(std::string domain, long code, Dictionary userInfo = {});

  static std::shared_ptr<Error> errorWithDomain(std::string domain, long code,
                                                Dictionary userInfo = {});

  const std::string& domain() const { return domain_; }
  long code() const { return code_; }
  const Dictionary& userInfo() const { return userInfo_; }

  // The text under LocalizedDescriptionKey when it is a string, else
  // "The operation couldn’t be completed. (<domain> error <code>.)", or its Chinese form
  // "未能完成该操作。（“<domain>”错误<code>。）" (see systemLanguage()).
  std::string localizedDescription() const;
  // The string under LocalizedFailureReasonErrorKey, or empty.
  std::string localizedFailureReason() const;
  // The error under UnderlyingErrorKey, or nullptr.
  std::shared_ptr<Error> underlyingError() const;

  std::string className() const override { return "NSError"; }
  // "Error Domain=<domain> Code=<code> \"<localized description>\" UserInfo={...}".
  std::string description() const override;

  // Same domain, code and user info.
  bool operator==(const Error& other) const;

 private:
  std::string domain_;
  long code_ = 0;
  Dictionary userInfo_;
};

using ErrorPtr = std::shared_ptr<Error>;

}  // namespace ns
