/*
 * Opens each sealed POST, picks a scripted or default reply and frames it under the session key
 * that the request carried. A request frame is a five-digit proto length, the proto JSON and the
 * sealed block; a sealed reply also puts a length before its cipher part. The server calls answer
 * while the test scripts, holds and releases, so the queues, held methods and recorded requests
 * share one mutex. Framing happens after that mutex is let go.
 */
#include "testing/FakePaymentGateway.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/foundation/Gzip.h"
#include "platform/foundation/Json.h"
#include "testing/GatewayEnvelope.h"

namespace testkit {

namespace {

// Pads with zeros to five digits, so 42 becomes "00042"; lengths up to 99999 keep that width.
std::string lengthField(std::size_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%05d", static_cast<int>(n));
  return text;
}

const cc::RsaKey& sharedKey() {
  // The pair is generated on the first call and copied into each gateway, so many gateways cost
  // one key generation and rotateKey changes only its own.
  static const cc::RsaKey key = *cc::RsaKey::generate(1024);
  return key;
}

// Fills the request step by step and stops at the first failure, leaving the later fields empty
// and the reason in openError. The session key is stored before the gunzip step, so a param part
// that fails there still leaves a key to seal the reply with.
GatewayRequest openRequest(const RecordedRequest& recorded, const cc::RsaKey& key) {
  GatewayRequest request;
  request.path = recorded.path;
  request.headers = recorded.headers;
  const std::string& body = recorded.body;
  if (body.size() < 5) {
    request.openError = "short frame";
    return request;
  }
  std::size_t protoLength = std::strtoul(body.substr(0, 5).c_str(), nullptr, 10);
  // Keeps the substr calls in bounds: with "00010" the sealed block starts at byte 15, and a
  // 15-byte body passes here but then has no sealed block.
  if (body.size() < 5 + protoLength) {
    request.openError = "proto length past the body";
    return request;
  }
  request.proto = ns::JSONSerialization::JSONObjectWithData(body.substr(5, protoLength));
  std::string sealed = body.substr(5 + protoLength);
  if (sealed.empty()) {
    request.openError = "no sealed block";
    return request;
  }
  EnvelopeResult opened = openSealedEnvelope(ns::dataFromString(sealed), key);
  if (!opened.envelope) {
    request.openError = opened.error;
    return request;
  }
  request.sessionKey = opened.envelope->sessionKey;
  ns::Data data = opened.envelope->data;
  std::string gzip = recorded.header("Msp-Gzip");
  if (gzip == "true") {
    auto plain = ns::gunzip(data);
    if (!plain) {
      request.openError = "param part does not gunzip";
      return request;
    }
    data = *plain;
  }
  request.param = ns::stringFromData(data);
  request.paramJson = ns::JSONSerialization::JSONObjectWithData(request.param);
  return request;
}

Reply frameReply(const GatewayReply& scripted, const GatewayRequest& request) {
  Reply reply = scripted.http;
  switch (scripted.kind) {
    case GatewayReply::Kind::Raw:
      reply.body = scripted.body;
      break;
    case GatewayReply::Kind::Plain:
      reply.body = scripted.body;
      reply.headers.emplace_back("Content-Type", "application/octet-stream");
      break;
    case GatewayReply::Kind::Sealed: {
      reply.headers.emplace_back("Content-Type", "application/octet-stream");
      reply.headers.emplace_back("Msp-Gzip", scripted.gzip ? "true" : "false");
      reply.body = lengthField(scripted.proto.size()) + scripted.proto;
      // An empty body sends the proto part alone, which is how publicKey replies go out. Otherwise
      // the param is gzipped first and sealed second, the reverse of how openRequest takes a
      // request apart.
      if (!scripted.body.empty()) {
        std::string param = scripted.gzip ? gzipBytes(scripted.body) : scripted.body;
        auto cipher = sealReply(ns::dataFromString(param), request.sessionKey);
        if (cipher) reply.body += lengthField(cipher->size()) + ns::stringFromData(*cipher);
      }
      break;
    }
  }
  return reply;
}

}  // namespace

std::string sourceTreePath(const std::string& relative) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path folder = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec) folder = fs::current_path(ec);
  for (; !folder.empty(); folder = folder.parent_path()) {
    fs::path candidate = folder / relative;
    if (fs::exists(candidate, ec)) return candidate.string();
    // The parent of a root path is the root itself, so without this break the walk would never
    // end.
    if (folder == folder.root_path()) break;
  }
  return "";
}

std::string FakePaymentGateway::cashierPage() {
  std::ifstream in(sourceTreePath("testing/pages/cashier.html"), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FakePaymentGateway::cashierUrl(const std::string& query) const {
  return server_.url("/cashier") + (query.empty() ? "" : "?" + query);
}

GatewayReply GatewayReply::sealed(std::string paramJson, bool gzip) {
  GatewayReply reply;
  reply.body = std::move(paramJson);
  reply.gzip = gzip;
  return reply;
}

GatewayReply GatewayReply::plain(std::string json) {
  GatewayReply reply;
  reply.kind = Kind::Plain;
  reply.body = std::move(json);
  return reply;
}

GatewayReply GatewayReply::publicKey(const std::string& keyText) {
  GatewayReply reply;
  // The key text goes in unescaped, so it must hold no quotes, backslashes or line breaks.
  reply.proto = R"({"data":{"params":{"public_key":")" + keyText + R"("}}})";
  return reply;
}

GatewayReply GatewayReply::raw(std::string body, HeaderList headers) {
  GatewayReply reply;
  reply.kind = Kind::Raw;
  reply.body = std::move(body);
  reply.http.headers = std::move(headers);
  return reply;
}

GatewayReply GatewayReply::fault(Reply http) {
  GatewayReply reply;
  reply.kind = Kind::Raw;
  // Copied before http is moved from; frameReply overwrites the HTTP body with this one, so the
  // fault's own body would be lost without it.
  reply.body = http.body;
  reply.http = std::move(http);
  return reply;
}

GatewayReply GatewayReply::commands(const std::string& commandList, const std::string& extraMembers,
                                    bool gzip) {
  ns::Value json =
      ns::Dictionary{{"form", ns::Dictionary{{"onload", ns::Dictionary{{"name", commandList}}}}}};
  std::string text = *ns::JSONSerialization::stringWithJSONObject(json);
  // Drops the closing brace to append raw members, so extraMembers is text such as "a":1, with no
  // outer braces or leading comma.
  if (!extraMembers.empty()) text = text.substr(0, text.size() - 1) + "," + extraMembers + "}";
  return sealed(text, gzip);
}

FakePaymentGateway::FakePaymentGateway()
    : key_(sharedKey()),
      default_(GatewayReply::sealed(R"({"result":true})")),
      logDefault_(GatewayReply::sealed(R"({"result":true})")) {
  auto handler = [this](const RecordedRequest& request) { return answer(request); };
  server_.route("POST", "/mgw.htm", handler);
  server_.route("POST", "/sdklog.do", handler);
  server_.route("GET", "/cashier", Reply::text(cashierPage(), "text/html; charset=utf-8"));
}

FakePaymentGateway::~FakePaymentGateway() {
  {
    std::lock_guard lock(mutex_);
    // Ends the waits of held replies, which no other call would wake once the owner is going; this
    // has to come before the server stops.
    stopping_ = true;
  }
  released_.notify_all();
  server_.stop();
}

void FakePaymentGateway::holdReplies(const std::string& actionMethod) {
  std::lock_guard lock(mutex_);
  held_.insert(actionMethod);
}

void FakePaymentGateway::releaseHeld() {
  {
    std::lock_guard lock(mutex_);
    held_.clear();
  }
  released_.notify_all();
}

std::string FakePaymentGateway::publicKeyText() const {
  std::lock_guard lock(mutex_);
  return testkit::publicKeyText(*key_);
}

void FakePaymentGateway::rotateKey() {
  // Generated outside the lock, so requests keep being answered during the slow key generation.
  auto fresh = cc::RsaKey::generate(1024);
  std::lock_guard lock(mutex_);
  key_ = std::move(fresh);
}

void FakePaymentGateway::script(GatewayReply reply) {
  std::lock_guard lock(mutex_);
  scripted_.push_back(std::move(reply));
}

void FakePaymentGateway::scriptLog(GatewayReply reply) {
  std::lock_guard lock(mutex_);
  scriptedLog_.push_back(std::move(reply));
}

void FakePaymentGateway::setDefault(GatewayReply reply) {
  std::lock_guard lock(mutex_);
  default_ = std::move(reply);
}

void FakePaymentGateway::setLogDefault(GatewayReply reply) {
  std::lock_guard lock(mutex_);
  logDefault_ = std::move(reply);
}

Reply FakePaymentGateway::answer(const RecordedRequest& recorded) {
  GatewayReply scripted;
  GatewayRequest request;
  {
    std::unique_lock lock(mutex_);
    // Opened under the lock, so rotateKey cannot swap the key halfway.
    request = openRequest(recorded, *key_);
    const bool isLog = recorded.path == "/sdklog.do";
    auto& queue = isLog ? scriptedLog_ : scripted_;
    if (!queue.empty()) {
      scripted = std::move(queue.front());
      queue.pop_front();
    } else {
      scripted = isLog ? logDefault_ : default_;
    }
    requests_.push_back(request);
    const std::string method = request.paramJson["action"]["method"].stringValue();
    // The wait gives up the mutex, so other requests, script and releaseHeld can go on while this
    // reply is held.
    released_.wait(lock, [&] { return stopping_ || !held_.contains(method); });
  }
  return frameReply(scripted, request);
}

std::vector<GatewayRequest> FakePaymentGateway::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

GatewayRequest FakePaymentGateway::lastRequest() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? GatewayRequest{} : requests_.back();
}

std::size_t FakePaymentGateway::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

bool FakePaymentGateway::waitForRequests(std::size_t n) const {
  return server_.waitForRequests(n, std::chrono::seconds(10));
}

}  // namespace testkit
