/*
 * Sends parameters as a query string over a URL connection and hands the parsed JSON, or an error,
 * to the owner's callbacks. asyncExecute builds the query and opens the connection, whose delegate
 * forwards events to the request: a response sets the status and empties the buffer, data fills
 * it, and the end or a failure leads to at most one callback. The request must be owned by a
 * shared pointer before it is started. After an end or a plain cancel it can be started again, and
 * its tries go on counting.
 */
#include "gamesdk/SRequest.h"

#include <atomic>
#include <optional>

#include "gamesdk/SLog.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Json.h"
#include "platform/net/UrlConnection.h"
#include "platform/net/UrlError.h"

// The connection holds its delegate until the load ends; the delegate holds the request, which
// is what keeps a running request alive after its caller lets go.
struct SRequest::Delegate : ns::UrlConnectionDelegate {
  explicit Delegate(SRequestPtr r) : request(std::move(r)) {}
  std::optional<ns::UrlRequest> connectionWillSendRequest(ns::UrlConnection&,
                                                          const ns::UrlRequest& proposed,
                                                          const ns::UrlResponsePtr&) override {
    if (!request->followsRedirects()) return std::nullopt;
    return proposed;
  }
  void connectionDidReceiveResponse(ns::UrlConnection&,
                                    const ns::UrlResponsePtr& response) override {
    auto http = std::dynamic_pointer_cast<const ns::HttpUrlResponse>(response);
    request->didReceiveResponse(http ? http->statusCode() : 0);
  }
  void connectionDidReceiveData(ns::UrlConnection&, const ns::Data& data) override {
    request->didReceiveData(data);
  }
  void connectionDidFinishLoading(ns::UrlConnection&) override { request->didFinishLoading(); }
  void connectionDidFailWithError(ns::UrlConnection&, const ns::ErrorPtr& error) override {
    // A missing error becomes a generic one, so didFail has an error to classify and pass on.
    request->didFail(error ? *error : ns::Error("NSURLErrorDomain", -1));
  }
  SRequestPtr request;
};

namespace {

std::atomic<double>& requestTimeoutForTesting() {
  static std::atomic<double> seconds{0};
  return seconds;
}

}  // namespace

void SRequest::setTimeoutIntervalForTesting(double seconds) {
  // Zero or a negative value restores kTimeoutInterval; a request made earlier keeps the timeout
  // it read in its constructor.
  requestTimeoutForTesting() = seconds > 0 ? seconds : 0;
}

double SRequest::defaultTimeoutInterval() {
  const double testing = requestTimeoutForTesting();
  return testing > 0 ? testing : kTimeoutInterval;
}

SRequest::SRequest() : timeoutInterval_(defaultTimeoutInterval()) {}

SRequest::SRequest(unsigned long method, std::string url, ns::Dictionary params,
                   SRequestSuccess success, SRequestFailure failure)
    : method_(method),
      url_(std::move(url)),
      params_(std::move(params)),
      success_(std::move(success)),
      failure_(std::move(failure)),
      timeoutInterval_(defaultTimeoutInterval()) {}

SRequest::~SRequest() { cancelAndCleanCallback(); }

std::string SRequest::urlEncoded(const std::string& value) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  // Works byte by byte, so a UTF-8 letter can give several escapes: "é &" becomes %C3%A9%20%26.
  // The unsigned type keeps c >> 4 within 0 to 15 for bytes of 128 and above.
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// Pairs follow the dictionary's own order: a = "x y" and b = 2 give a=x%20y&b=2.
std::string SRequest::dic2HttpStr(const ns::Dictionary& params) {
  std::string out;
  bool first = true;
  for (const auto& [key, value] : params) {
    if (!first) out.push_back('&');
    first = false;
    out += key;
    out.push_back('=');
    out += urlEncoded(value.isString() ? *value.asString() : value.stringValue());
  }
  return out;
}

void SRequest::asyncExecute() {
  std::string query = dic2HttpStr(params_);
  ns::UrlRequest request;
  if (method_ == POST) {
    request = ns::UrlRequest::requestWithURL(url_);
    request.setHTTPMethod("POST");
    request.setHTTPBody(ns::Data(query.begin(), query.end()));
  } else {
    request = ns::UrlRequest::requestWithURL(ns::format("%@?%@", url_, query));
  }
  request.setCachePolicy(ns::UrlRequestCachePolicy::UseProtocolCachePolicy);
  request.setTimeoutInterval(timeoutInterval_);
  request.setFollowsRedirects(followsRedirects_);
  ++tries_;
  // Clears the last attempt's outcome, so a resend does not show a stale status or kind of
  // failure.
  statusCode_ = 0;
  failedBeforeSending_ = false;
  auto self = std::static_pointer_cast<SRequest>(shared_from_this());
  connection_ = ns::UrlConnection::connectionWithRequest(request, std::make_shared<Delegate>(self));
  SDebugLog(ns::format("%@:%@?%@", method_ == POST ? "Post" : "Get", url_, query));
}

// Keeps the callbacks, so the request can be started again; cancelAndCleanCallback also drops them
// and releases what they captured.
void SRequest::cancel() {
  if (connection_) connection_->cancel();
  connection_.reset();
  receiveData_.clear();
}

void SRequest::cancelAndCleanCallback() {
  cancel();
  success_ = nullptr;
  failure_ = nullptr;
}

void SRequest::didReceiveResponse(int statusCode) {
  statusCode_ = statusCode;
  // A connection can deliver more than one response; bytes that came before the latest one are not
  // part of its body.
  receiveData_.clear();
}

void SRequest::didReceiveData(const ns::Data& data) {
  receiveData_.insert(receiveData_.end(), data.begin(), data.end());
}

void SRequest::didFinishLoading() {
  // Resetting the connection may let go of the delegate, and with it the last owner of this
  // request; self keeps the request alive until the callback returns.
  auto self = std::static_pointer_cast<SRequest>(shared_from_this());
  // Done before the callback, so that a connection started inside it is not thrown away here.
  connection_.reset();
  std::string body(receiveData_.begin(), receiveData_.end());
  SDebugLog(ns::format("response=%@", body));
  ns::Error error;
  // Parsing alone picks the callback: a 404 whose body is JSON goes to success, with statusCode_
  // at 404.
  ns::Value json = ns::JSONSerialization::JSONObjectWithData(body, ns::JSONReadingMutableContainers |
                                                                       ns::JSONReadingMutableLeaves,
                                                             &error);
  // Copies: a callback may replace this request's callbacks (a resend hands them on) or start it
  // again. The callbacks stay set, so a request queued for a resend still has its owner's.
  auto success = success_;
  auto failure = failure_;
  if (json.isNil()) {
    if (failure) failure(self, SError::errorWithError(error));
  } else if (success) {
    success(self, json);
  }
}

bool SRequest::isBeforeSending(const ns::Error& error) {
  // Its own cancel delivers nothing; the transport marks whether anything left, a trust check
  // given up on included.
  return ns::urlErrorBeforeSending(error);
}

void SRequest::didFail(const ns::Error& error) {
  auto self = std::static_pointer_cast<SRequest>(shared_from_this());
  connection_.reset();
  // Set before the callback, so the value is already right if the failure handler looks at it to
  // decide on a resend.
  failedBeforeSending_ = isBeforeSending(error);
  auto failure = failure_;
  if (failure) failure(self, SError::errorWithError(error));
}
