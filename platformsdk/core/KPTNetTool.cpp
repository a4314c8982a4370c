#include "platformsdk/core/KPTNetTool.h"

#include <mutex>

#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"
#include "platform/net/UrlConnection.h"
#include "platformsdk/core/DecodeGzipBase64.h"

namespace {

std::mutex& netToolLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::shared_ptr<KPTNetTool>& netToolSlot() {
  static auto* slot = new std::shared_ptr<KPTNetTool>;
  return *slot;
}

// One request's connection delegate, holding that request's blocks. The body is gathered and
// decoded once at the end: a reply may arrive in any number of pieces, and a piece of a gzip
// member is no reply.
class KPTNetToolLoad : public ns::UrlConnectionDelegate {
 public:
  KPTNetToolLoad(KPTNetTool::Success success, KPTNetTool::Failure failure)
      : success_(std::move(success)), failure_(std::move(failure)) {}

  void connectionDidReceiveResponse(ns::UrlConnection&, const ns::UrlResponsePtr&) override {
    ns::log("*********************请求开始*********************");
    body_.clear();
  }
  void connectionDidReceiveData(ns::UrlConnection&, const ns::Data& data) override {
    body_.insert(body_.end(), data.begin(), data.end());
  }
  void connectionDidFinishLoading(ns::UrlConnection&) override {
    ns::Value reply = DecodeGzipBase64::kpt_decodingJSON(body_);
    if (success_) success_(reply);
  }
  void connectionDidFailWithError(ns::UrlConnection&, const ns::ErrorPtr& error) override {
    ns::log("***********************请求失败**************");
    ns::log(ns::format("失败信息: %@", error ? ns::Value(error) : ns::Value()));
    if (failure_) failure_(error);
  }

 private:
  KPTNetTool::Success success_;
  KPTNetTool::Failure failure_;
  ns::Data body_;
};

}  // namespace

std::shared_ptr<KPTNetTool> KPTNetTool::sharedInstance() {
  std::lock_guard lock(netToolLock());
  auto& slot = netToolSlot();
  if (!slot) slot = std::make_shared<KPTNetTool>();
  return slot;
}

void KPTNetTool::distroyInstance() {
  std::shared_ptr<KPTNetTool> gone;
  std::lock_guard lock(netToolLock());
  gone = std::move(netToolSlot());
}

void KPTNetTool::POST(std::string_view URLString, const ns::Value& parameters, Success success,
                      Failure failure) {
  successBlock = success;
  failureBlock = failure;
  ns::UrlRequest request(ns::UrlRequest::requestWithURL(URLString).URL(),
                         ns::UrlRequestCachePolicy::ReloadIgnoringLocalCacheData,
                         timeoutInterval());
  request.setValue(std::string("text/html"), "Content-Type");
  // Parameters that cannot be serialised (logged by the codec) go out with no body.
  request.setHTTPBody(DecodeGzipBase64::codingJSON(parameters));
  request.setHTTPMethod("POST");
  ns::UrlConnection::connectionWithRequest(
      request, std::make_shared<KPTNetToolLoad>(std::move(success), std::move(failure)));
}
