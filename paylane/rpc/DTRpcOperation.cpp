/*
 * Builds the gateway request and turns the reply into a decoded object or an error. The
 * constructor fixes the body and asks the cache for an ETag; didFinish later restores or stores
 * the cached reply, then pulls the result through resultJSON, which calls responseJSON, and
 * decodes it. Failures travel through the operation's error rather than exceptions, and a step
 * that finds one set does no further work. lock_ is taken again by nested calls, so it must be
 * re-entrant.
 */
#include "paylane/rpc/DTRpcOperation.h"

#include "paylane/rpc/DTJsonDecoder.h"
#include "paylane/rpc/DTJsonEncoder.h"
#include "paylane/rpc/DTRpcUtils.h"
#include "paylane/rpc/DTURLCache.h"
#include "platform/foundation/Describe.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PercentEncoding.h"
#include "platform/foundation/Uuid.h"
#include "platform/net/UrlError.h"

namespace {

// Gateway replies are untrusted: nesting is bounded well below anything the gateway sends.
constexpr std::size_t kMaxReplyDepth = 64;

ns::ErrorPtr rpcError(long code, const std::string& reason, const std::string& description,
                      ns::ErrorPtr cause = nullptr) {
  ns::Dictionary info{{ns::LocalizedFailureReasonErrorKey, ns::Value(reason)},
                      {ns::LocalizedDescriptionKey, ns::Value(description)}};
  // Keeps the original network error reachable after its code has been replaced by one of this
  // domain.
  if (cause) info.setObject(kDTRpcErrorCauseError, ns::Value(cause));
  return ns::Error::errorWithDomain(DTRpcErrorDomain, code, std::move(info));
}

// The platform's integer reading: a number as it is, a text by its leading digits ("1000abc" is
// 1000, "abc" is 0). Any other kind counts as absent.
int statusValue(const ns::Value& v) {
  if (v.isNumber() || v.asString()) return v.intValue();
  return 0;
}

// Any other kind of value gives an empty text, so a malformed tips or memo falls through to the
// next choice of description.
std::string textOf(const ns::Value& v) {
  const std::string* s = v.asString();
  return s ? *s : std::string();
}

}  // namespace

ns::Value DTRpcBaseOperation::responseJSON() {
  std::lock_guard lock(lock_);
  if (responseJSON_) return *responseJSON_;
  // Failures are not stored in responseJSON_, but the error they set makes later calls stop here.
  if (error()) return ns::Value();
  auto http = std::dynamic_pointer_cast<const ns::HttpUrlResponse>(response());
  if (http && http->statusCode() != 200) {
    setError(rpcError(0, "服务器返回的 HTTP 状态码: " + std::to_string(http->statusCode()), "系统错误，请稍候再试。"));
    return ns::Value();
  }
  auto text = responseString();
  if (!text || text->empty()) {
    setError(rpcError(1, "服务端返回的数据为空。", "服务端返回的数据为空。"));
    return ns::Value();
  }
  auto data = responseData().value_or(ns::Data());
  ns::Value json = ns::JSONSerialization::JSONObjectWithData(data, ns::JSONReadingMutableContainers, nullptr,
                                                             kMaxReplyDepth);
  // Only an object can be an envelope: anything else is as unreadable as text that is not JSON.
  if (!json.isDictionary()) {
    setError(rpcError(2, "The response string: " + *text, "服务端返回的数据格式不正确。"));
    return ns::Value();
  }
  responseJSON_ = json;
  return json;
}

void DTRpcBaseOperation::setResponseJSON(ns::Value json) {
  std::lock_guard lock(lock_);
  responseJSON_ = std::move(json);
  // The old result belonged to the old reply; without the reset resultJSON would go on returning
  // it.
  resultJSON_.reset();
}

ns::Value DTRpcBaseOperation::resultJSON() {
  std::lock_guard lock(lock_);
  if (resultJSON_) return *resultJSON_;
  ns::Value json = responseJSON();
  if (json.isNil()) return ns::Value();
  // The number 1000 and the text "1000" both pass; a missing status reads as 0 and fails with code
  // 0.
  const int status = statusValue(json["resultStatus"]);
  if (status == 1000) {
    // A nil result is stored too and sets no error: the call succeeded and has nothing to decode.
    resultJSON_ = json["result"];
    return *resultJSON_;
  }
  std::string memo = textOf(json["memo"]);
  std::string tips = textOf(json["tips"]);
  // With status 1002, tips win, then memo; if both are empty the description is "1002".
  std::string description = !tips.empty() ? tips : !memo.empty() ? memo : std::to_string(status);
  setError(rpcError(status, memo, description));
  return ns::Value();
}

void DTRpcBaseOperation::setResultJSON(ns::Value json) {
  std::lock_guard lock(lock_);
  resultJSON_ = std::move(json);
}

DTRpcOperation::DTRpcOperation(const std::optional<ns::Url>& url, DTRpcMethod method, ns::Value params,
                               double timeout)
    : DTRpcBaseOperation(ns::UrlRequest()), method_(std::move(method)), params_(std::move(params)) {
  ns::UrlRequest request(url, ns::UrlRequestCachePolicy::UseProtocolCachePolicy, timeout);
  request.setHTTPMethod("POST");
  request.setValue("application/x-www-form-urlencoded; charset=utf-8", "Content-Type");
  request.setValue(ns::uuidStringLowercase(), "uuid");
  request.setValue("Keep-Alive", "Connection");
  ns::Data body = buildRequestDataWithMethod(method_, params_);
  request.setValue(std::to_string(body.size()), "Content-Length");
  request.setHTTPBody(std::move(body));
  // Must follow setHTTPBody, because the cache key is computed from the body. The tag lets the
  // gateway answer 304 when the cached reply still holds.
  if (auto etag = DTURLCache::sharedCache().ETagForRequest(request); etag && !etag->empty()) {
    request.setValue(*etag, "If-None-Match");
  }
  // didFinish uses this copy for its cache calls, so they arrive at the same key as the lookup
  // above.
  plainRequest_ = request;
  setRequest(std::move(request));
}

ns::Data DTRpcOperation::buildRequestDataWithMethod(const DTRpcMethod& method, const ns::Value& params) {
  std::string body = "operationType=" + method.operationType + "&requestData=";
  std::string json = DTJsonEncoder().encodeObject(params);
  // The JSON text [{"a":1}] goes out as %5B%7B%22a%22%3A1%7D%5D, so no & or = inside it can break
  // the form fields.
  body += json.empty() ? "[]" : ns::percentEncode(json, ns::AllowedCharacters::unreserved());
  return ns::dataFromString(body);
}

void DTRpcOperation::start() {
  // Only a response supplied before the start counts: one the connection receives meanwhile must
  // not finish the operation before its body is in.
  const bool supplied = response() != nullptr;
  DTRpcBaseOperation::start();
  if (supplied) finish();
}

void DTRpcOperation::didFinish() {
  std::lock_guard lock(lock_);
  // A transport error comes first: there is no reply worth caching or decoding then. Cancellation
  // becomes code 4, anything else code 0, each with the original as cause.
  if (auto cause = error()) {
    if (cause->code() == ns::kUrlErrorCancelled) setError(rpcError(4, "网络已取消", "网络已取消", cause));
    else setError(rpcError(0, "网络无法连接", "网络无法连接", cause));
  } else {
    if (auto http = std::dynamic_pointer_cast<const ns::HttpUrlResponse>(response())) {
      if (http->statusCode() == 304) {
        // A 304 carries no body, so the cached response and data take its place and the checks
        // below see the stored status. If the entry has gone, both are cleared and the call fails
        // as an empty reply.
        auto cached = DTURLCache::sharedCache().cachedResponseForRequest(plainRequest_);
        setResponse(cached ? cached->response : nullptr);
        setResponseData(cached ? std::optional<ns::Data>(cached->data) : std::nullopt);
        // The text belongs to the 304 reply and must not outlive the data it came from.
        clearResponseString();
      } else {
        DTURLCache::sharedCache().storeCachedResponse({http, responseData().value_or(ns::Data())}, plainRequest_);
      }
    }
    // Nil means either a failure, with the error already set, or a success without a result;
    // resultObject_ stays untouched in both cases.
    ns::Value result = resultJSON();
    if (!result.isNil()) {
      try {
        resultObject_ = DTJsonDecoder().decodeWithClassName(method_.returnType, method_.elementClass, result);
      } catch (const ns::Exception& e) {
        // A decoding failure becomes error 3 here, so it does not escape past the base didFinish
        // below.
        setError(rpcError(3, e.reason(), "反序列化对象出错"));
      } catch (const std::exception& e) {
        setError(rpcError(3, e.what(), "反序列化对象出错"));
      }
    }
  }
  if (auto failure = error()) {
    auto data = responseData();
    ns::log("operationType=" + method_.operationType + "\nerror.code=" + std::to_string(failure->code()) +
            "\nerror.userInfo=" + ns::describe(failure->userInfo()) +
            "\nresponseData=" + (data ? ns::describe(*data) : std::string("(null)")));
  }
  // Comes last so that the base finishes with the final result and error in place.
  DTRpcBaseOperation::didFinish();
}

std::shared_ptr<DTRpcOperation> DTRpcOperation::copy() const {
  // The constructor runs afresh, giving a new uuid and a new ETag lookup; compression, indicator,
  // user info and a custom time-out are not carried over.
  return std::make_shared<DTRpcOperation>(plainRequest_.URL(), method_, params_);
}

ns::Value DTRpcOperation::resultObject() const {
  std::lock_guard lock(lock_);
  return resultObject_;
}
void DTRpcOperation::setResultObject(ns::Value result) {
  std::lock_guard lock(lock_);
  resultObject_ = std::move(result);
}
double DTRpcOperation::startTime() const {
  std::lock_guard lock(lock_);
  return startTime_;
}
void DTRpcOperation::setStartTime(double seconds) {
  std::lock_guard lock(lock_);
  startTime_ = seconds;
}
