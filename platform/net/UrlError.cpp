#include "platform/net/UrlError.h"

namespace ns {

std::shared_ptr<const UrlError> UrlError::make(int code, std::string failingURL) {
  auto e = std::make_shared<UrlError>();
  e->code = code;
  e->failingURLString = std::move(failingURL);
  e->localizedDescription = descriptionForCode(code);
  return e;
}

std::string UrlError::descriptionForCode(int code) {
  switch (code) {
    case kUrlErrorCancelled: return "cancelled";
    case kUrlErrorBadURL: return "bad URL";
    case kUrlErrorTimedOut: return "The request timed out.";
    case kUrlErrorUnsupportedURL: return "unsupported URL";
    case kUrlErrorCannotFindHost: return "A server with the specified hostname could not be found.";
    case kUrlErrorCannotConnectToHost: return "Could not connect to the server.";
    case kUrlErrorNetworkConnectionLost: return "The network connection was lost.";
    case kUrlErrorHTTPTooManyRedirects: return "too many HTTP redirects";
    case kUrlErrorBadServerResponse: return "bad server response";
    case kUrlErrorCannotDecodeRawData: return "cannot decode raw data";
    case kUrlErrorCannotDecodeContentData: return "cannot decode content data";
    case kUrlErrorFileDoesNotExist: return "The requested URL was not found on this server.";
    case kUrlErrorSecureConnectionFailed:
      return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case kUrlErrorServerCertificateUntrusted:
      return "The certificate for this server is invalid.";
    case kUrlErrorCannotWriteToFile: return "cannot write to file";
    default: return "unknown error";
  }
}

}  // namespace ns
