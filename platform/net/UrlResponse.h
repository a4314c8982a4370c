// What a load answered: the final URL, the MIME type and text encoding (from Content-Type), the
// expected length, and for HTTP the status code and header fields. Immutable once made. Not the
// body: that arrives separately.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Url.h"
#include "platform/net/HttpHeaders.h"

namespace ns {

class UrlResponse : public Object {
 public:
  UrlResponse(Url url, std::optional<std::string> mimeType, std::int64_t expectedContentLength,
              std::optional<std::string> textEncodingName);
  std::string className() const override { return "NSURLResponse"; }

  const Url& URL() const { return url_; }
  // Lower-case, without parameters; nullopt when the reply named none.
  const std::optional<std::string>& MIMEType() const { return mimeType_; }
  // -1 when unknown.
  std::int64_t expectedContentLength() const { return expectedLength_; }
  // The charset parameter of the Content-Type, as given (quotes removed).
  const std::optional<std::string>& textEncodingName() const { return encoding_; }

  virtual bool isHTTP() const { return false; }

 private:
  Url url_;
  std::optional<std::string> mimeType_;
  std::int64_t expectedLength_;
  std::optional<std::string> encoding_;
};

class HttpUrlResponse : public UrlResponse {
 public:
  HttpUrlResponse(Url url, int statusCode, HttpHeaders headers);
  std::string className() const override { return "NSHTTPURLResponse"; }

  int statusCode() const { return status_; }
  // In received order; repeated fields joined with ", ".
  const HttpHeaders& allHeaderFields() const { return headers_; }
  std::optional<std::string> valueForHTTPHeaderField(std::string_view field) const {
    return headers_.value(field);
  }
  bool isHTTP() const override { return true; }

  // The reason phrase of a status code in the app's language (ns::systemLanguage()): lower-case
  // English ("not found") or Chinese ("未找到"); the class's text ("server error") for codes the
  // table does not know.
  static std::string localizedStringForStatusCode(int statusCode);

 private:
  int status_;
  HttpHeaders headers_;
};

using UrlResponsePtr = std::shared_ptr<const UrlResponse>;
using HttpUrlResponsePtr = std::shared_ptr<const HttpUrlResponse>;

// The MIME type and charset of a Content-Type value: ("text/html", "utf-8") for
// "Text/HTML; charset=\"utf-8\"".
std::pair<std::optional<std::string>, std::optional<std::string>> parseContentType(
    std::string_view value);

}  // namespace ns
