#include "platform/net/UrlError.h"

namespace ns {

ErrorPtr makeUrlError(int code, const std::string& failingURL) {
  Dictionary info;
  info.setObject(LocalizedDescriptionKey, urlErrorDescription(code));
  if (!failingURL.empty()) {
    info.setObject(URLErrorFailingURLErrorKey, failingURL);
    info.setObject(URLErrorFailingURLStringErrorKey, failingURL);
  }
  return Error::errorWithDomain(URLErrorDomain, code, std::move(info));
}

std::string failingURLString(const Error& error) {
  const Value& v = error.userInfo().objectForKey(URLErrorFailingURLStringErrorKey);
  return v.isString() ? v.stringValue() : std::string();
}

std::string urlErrorDescription(int code) {
  switch (code) {
    case kUrlErrorCancelled: return "cancelled";
    case kUrlErrorBadURL: return "bad URL";
    case kUrlErrorTimedOut: return "The request timed out.";
    case kUrlErrorUnsupportedURL: return "unsupported URL";
    case kUrlErrorCannotFindHost: return "A server with the specified hostname could not be found.";
    case kUrlErrorCannotConnectToHost: return "Could not connect to the server.";
    case kUrlErrorNetworkConnectionLost: return "The network connection was lost.";
    case kUrlErrorHTTPTooManyRedirects: return "too many HTTP redirects";
    case kUrlErrorResourceUnavailable: return "resource unavailable";
    case kUrlErrorBadServerResponse: return "bad server response";
    case kUrlErrorCannotDecodeRawData: return "cannot decode raw data";
    case kUrlErrorCannotDecodeContentData: return "cannot decode content data";
    case kUrlErrorRequestBodyStreamExhausted: return "request body stream exhausted";
    case kUrlErrorFileDoesNotExist: return "The requested URL was not found on this server.";
    case kUrlErrorSecureConnectionFailed:
      return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case kUrlErrorServerCertificateUntrusted: return "The certificate for this server is invalid.";
    case kUrlErrorCannotCreateFile: return "cannot create file";
    case kUrlErrorCannotWriteToFile: return "cannot write to file";
    default: return "unknown error";
  }
}

}  // namespace ns
