/*
 * Answers an RPC form POST on a loopback server with replies queued per operation type, falling
 * back to a default reply. The server's worker threads run answer(), which parses the form, picks
 * the reply, settles the ETag and logs the request. Tests script and inspect from their own
 * threads, so one mutex guards the scripts, the default and the log.
 */
#include "testing/FakeRpcGateway.h"

#include "platform/foundation/PercentEncoding.h"
#include "platform/security/Digest.h"

namespace testkit {

namespace {
// Appended rather than concatenated: GCC 12 at -O2 warns falsely on a literal + string.
std::string quoted(const std::string& text) {
  std::string out(1, '"');
  out += text;
  out += '"';
  return out;
}
}  // namespace

RpcReply RpcReply::success(const std::string& resultJson) {
  RpcReply r;
  r.http = Reply::json(resultJson.empty() ? R"({"resultStatus":1000})"
                                          : R"({"resultStatus":1000,"result":)" + resultJson + "}");
  return r;
}

RpcReply RpcReply::failure(const std::string& statusJson, const std::string& memo, const std::string& tips) {
  RpcReply r;
  // The memo and tips go in unescaped, so a caller must pass text already valid inside a JSON
  // string.
  r.http = Reply::json(R"({"resultStatus":)" + statusJson + R"(,"memo":")" + memo + R"(","tips":")" + tips + "\"}");
  return r;
}

RpcReply RpcReply::raw(std::string body, int status, std::string contentType) {
  RpcReply r;
  r.http = Reply::text(std::move(body), std::move(contentType), status);
  return r;
}

RpcReply RpcReply::dropped() {
  RpcReply r;
  r.http.close = Reply::Close::BeforeHeaders;
  return r;
}

// Raw heads: the client's Cookie header is empty, which only the raw head shows.
FakeRpcGateway::FakeRpcGateway() : server_(FakeServer::Tls::None, true) {
  defaultReply_ = RpcReply::success("");
  server_.route("POST", "/mgw.htm", [this](const RecordedRequest& request) { return answer(request); });
}

// Workers call answer() through the captured this; stopping here ends them before the mutex,
// scripts and log are destroyed.
FakeRpcGateway::~FakeRpcGateway() { server_.stop(); }

std::string FakeRpcGateway::url() const { return server_.url("/mgw.htm"); }

void FakeRpcGateway::script(const std::string& operationType, RpcReply reply) {
  std::lock_guard lock(mutex_);
  scripts_[operationType].push_back(std::move(reply));
}

void FakeRpcGateway::rescript(const std::string& operationType, RpcReply reply) {
  std::lock_guard lock(mutex_);
  auto& replies = scripts_[operationType];
  replies.clear();
  replies.push_back(std::move(reply));
}

void FakeRpcGateway::setDefaultReply(RpcReply reply) {
  std::lock_guard lock(mutex_);
  defaultReply_ = std::move(reply);
}

Reply FakeRpcGateway::answer(const RecordedRequest& request) {
  RpcRequest rpc;
  rpc.http = request;
  const std::string& body = request.body;  // already inflated by the server
  static const std::string kType = "operationType=", kData = "&requestData=";
  std::size_t data = body.find(kData);
  // "operationType=a.b&requestData=%5B%5D" gives "a.b" and "[]". A body of another shape leaves
  // both texts empty but is still answered and logged.
  if (body.rfind(kType, 0) == 0 && data != std::string::npos) {
    rpc.operationType = body.substr(kType.size(), data - kType.size());
    std::string escaped = body.substr(data + kData.size());
    rpc.requestData = ns::percentDecode(escaped).value_or(escaped);
  }

  std::lock_guard lock(mutex_);
  RpcReply reply = defaultReply_;
  if (auto it = scripts_.find(rpc.operationType); it != scripts_.end() && !it->second.empty()) {
    reply = it->second.front();
    // The last reply stays in the queue, so one scripted after it was already served comes second:
    // with A left, adding B gives A once more, then B.
    if (it->second.size() > 1) it->second.pop_front();
  }
  Reply http = reply.http;
  if (reply.etag) {
    // The tag must be hashed before a 304 empties the body.
    std::string etag = quoted(cc::md5Hex(http.body));
    if (request.header("If-None-Match") == etag) {
      rpc.notModified = true;
      http.status = 304;
      http.body.clear();
    }
    http.header("ETag", etag);
  }
  log_.push_back(std::move(rpc));
  // Waiters wake before the reply is sent or its delay begins, so a logged request may still be
  // unanswered.
  logged_.notify_all();
  return http;
}

std::vector<RpcRequest> FakeRpcGateway::requests() const {
  std::lock_guard lock(mutex_);
  return log_;
}

RpcRequest FakeRpcGateway::lastRequest() const {
  std::lock_guard lock(mutex_);
  return log_.empty() ? RpcRequest() : log_.back();
}

bool FakeRpcGateway::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return logged_.wait_for(lock, timeout, [&] { return log_.size() >= n; });
}

void FakeRpcGateway::clear() {
  std::lock_guard lock(mutex_);
  scripts_.clear();
  log_.clear();
  defaultReply_ = RpcReply::success("");
  // Taking the server's lock under ours cannot deadlock, because the server calls answer() with
  // its own lock released.
  server_.clearLog();
}

}  // namespace testkit
