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

// Whether any byte of the failed load's request was written to a connection, on any hop (a bool).
// The transport sets it on every failure it reports; a loader's own failure before any transfer
// (cancelled before it started, a cache-only request with nothing kept) sets it false.
inline constexpr const char* URLErrorRequestSentKey = "URLErrorRequestSent";
// Marks (true) the error of a load in which a server answered an earlier hop of the same
// exchange (a redirect followed, an authentication round): the request reached a server, so the
// failure can come after it acted, whatever the last hop's code says.
inline constexpr const char* URLErrorServerAnsweredKey = "URLErrorServerAnswered";

// How far the request of a failed load got, as far as whoever made the error knows.
enum class UrlSending {
  Unknown,   // no mark: counts as possibly sent
  NotSent,   // URLErrorRequestSentKey false: no byte left the device
  Sent,      // URLErrorRequestSentKey true
  Answered,  // sent, and a server answered some hop (both keys true)
};

// An error of NSURLErrorDomain with the description for the code and, when given, the failing
// URL under both failing-URL keys, and the marks of `sending`.
ErrorPtr makeUrlError(int code, const std::string& failingURL,
                      UrlSending sending = UrlSending::Unknown);
// The description of a code in the app's language (ns::systemLanguage()): English, or the full
// Chinese sentence a Chinese system shows.
std::string urlErrorDescription(int code);
// The failing URL text of an error's user info, or "".
std::string failingURLString(const Error& error);
// Whether a server answered some hop of the failed load (URLErrorServerAnsweredKey).
bool urlErrorServerAnswered(const Error& error);
// Whether a failed load stopped before any byte of its request left the device, on any hop: only
// the connection knows, so only an error marked so (URLErrorRequestSentKey false, no server
// answer) says it. The code does not: a reply that is not HTTP and an address refused after a
// redirect have codes a refusal could have too. Unmarked errors, and errors of another domain,
// count as possibly sent.
bool urlErrorBeforeSending(const Error& error);

}  // namespace ns
