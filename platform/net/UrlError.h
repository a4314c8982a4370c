// Errors of URL loading: the platform's URL error codes and the error a failed load reports
// (domain NSURLErrorDomain, the code, a description and the failing URL in the user info).
#pragma once

#include <string>

#include "platform/foundation/Error.h"

namespace ns {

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
  kUrlErrorResourceUnavailable = -1008,
  kUrlErrorNotConnectedToInternet = -1009,
  kUrlErrorBadServerResponse = -1011,
  kUrlErrorUserCancelledAuthentication = -1012,
  kUrlErrorZeroByteResource = -1014,
  kUrlErrorCannotDecodeRawData = -1015,
  kUrlErrorCannotDecodeContentData = -1016,
  kUrlErrorCannotParseResponse = -1017,
  kUrlErrorRequestBodyStreamExhausted = -1021,
  kUrlErrorFileDoesNotExist = -1100,
  kUrlErrorSecureConnectionFailed = -1200,
  kUrlErrorServerCertificateHasBadDate = -1201,
  kUrlErrorServerCertificateUntrusted = -1202,
  kUrlErrorServerCertificateHasUnknownRoot = -1203,
  kUrlErrorServerCertificateNotYetValid = -1204,
  kUrlErrorClientCertificateRejected = -1205,
  kUrlErrorClientCertificateRequired = -1206,
  kUrlErrorCannotCreateFile = -3000,
  kUrlErrorCannotWriteToFile = -3003,
};

// Marks (true) the error of a load in which a server answered an earlier hop of the same
// exchange (a redirect followed, an authentication round): the request reached a server, so the
// failure can come after it acted, whatever the last hop's code says.
inline constexpr const char* URLErrorServerAnsweredKey = "URLErrorServerAnswered";

// An error of NSURLErrorDomain with the description for the code and, when given, the failing
// URL under both failing-URL keys; `serverAnswered` sets URLErrorServerAnsweredKey.
ErrorPtr makeUrlError(int code, const std::string& failingURL, bool serverAnswered = false);
// The description of a code in the app's language (ns::systemLanguage()): English, or the full
// Chinese sentence a Chinese system shows.
std::string urlErrorDescription(int code);
// The failing URL text of an error's user info, or "".
std::string failingURLString(const Error& error);
// Whether a server answered some hop of the failed load (URLErrorServerAnsweredKey).
bool urlErrorServerAnswered(const Error& error);
// Whether a failed load stopped before any byte of its request could reach a server: no hop of
// it was answered, and its code says the last one never went out (a bad or unsupported address,
// no such host, a refused connection, no network, or a secure connection given up on: the
// request goes only after the handshake). A time-out, a cut or a bad reply may come after the
// server had the request; an error of another domain says nothing and counts as possibly sent.
bool urlErrorBeforeSending(const Error& error);

}  // namespace ns
