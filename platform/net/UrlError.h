// Errors of URL loading in the platform's URL error domain: the codes, and the record a failed
// load reports (code, failing URL, description). Not an error type for other domains.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace ns {

inline constexpr const char* kUrlErrorDomain = "NSURLErrorDomain";

enum UrlErrorCode : int {
  kUrlErrorUnknown = -1,
  kUrlErrorCancelled = -999,
  kUrlErrorBadURL = -1000,
  kUrlErrorTimedOut = -1001,
  kUrlErrorUnsupportedURL = -1002,
  kUrlErrorCannotFindHost = -1003,
  kUrlErrorCannotConnectToHost = -1004,
  kUrlErrorNetworkConnectionLost = -1005,
  kUrlErrorHTTPTooManyRedirects = -1007,
  kUrlErrorBadServerResponse = -1011,
  kUrlErrorUserCancelledAuthentication = -1012,
  kUrlErrorCannotDecodeContentData = -1016,
  kUrlErrorCannotDecodeRawData = -1015,
  kUrlErrorFileDoesNotExist = -1100,
  kUrlErrorSecureConnectionFailed = -1200,
  kUrlErrorServerCertificateUntrusted = -1202,
  kUrlErrorCannotCreateFile = -3000,
  kUrlErrorCannotWriteToFile = -3003,
};

struct UrlError {
  std::string domain = kUrlErrorDomain;
  int code = kUrlErrorUnknown;
  std::string failingURLString;  // the user info's failing URL
  std::string localizedDescription;

  // An error of the URL domain with the platform's description for the code.
  static std::shared_ptr<const UrlError> make(int code, std::string failingURL);
  static std::string descriptionForCode(int code);
};

using UrlErrorPtr = std::shared_ptr<const UrlError>;

}  // namespace ns
