// A loopback stand-in of the payment provider's cashier gateway and log endpoint: opens each
// sealed request with its own private key (recovering the session key, gunzipping when
// "Msp-Gzip" says so), records the headers and the opened param JSON, and answers from scripted
// replies: sealed frames under the request's session key (gzipped or not), plain JSON, a new
// public key, raw bodies and HTTP faults; replies of one request kind can be held back until the
// test releases them, to keep a request in flight. It also serves a cashier page ("/cashier") that talks to
// the SDK only through the page bridge. For tests and the local world; not a gateway.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/security/Rsa.h"
#include "testing/FakeServer.h"

namespace testkit {

// A file of the source tree (for example "testing/pages/cashier.html"), found by walking up from
// the running program's folder; empty when there is none.
std::string sourceTreePath(const std::string& relative);

struct GatewayRequest {
  std::string path;        // "/mgw.htm" or "/sdklog.do"
  HeaderList headers;      // as the server received them
  ns::Value proto;         // the plain proto part, parsed
  std::string sessionKey;  // from the sealed block; empty when it did not open
  std::string param;       // the opened (and gunzipped) param bytes
  ns::Value paramJson;     // `param` parsed; nil when it is not JSON
  std::string openError;   // why the sealed block did not open (empty when it did)

  std::string header(std::string_view name) const { return headerValue(headers, name); }
};

struct GatewayReply {
  enum class Kind { Sealed, Plain, Raw };
  Kind kind = Kind::Sealed;
  std::string proto = R"({"data":{"params":{}}})";
  std::string body;  // Sealed: the param JSON; Plain/Raw: the whole body
  bool gzip = true;  // Sealed: "Msp-Gzip" true and the param part gzipped
  Reply http;        // status, extra headers, delays, dropped connections

  // A frame whose sealed part is `paramJson` under the request's session key.
  static GatewayReply sealed(std::string paramJson, bool gzip = true);
  // The reply as one JSON object, without any "Msp-Gzip" header.
  static GatewayReply plain(std::string json);
  // A frame whose proto part hands out a new public key.
  static GatewayReply publicKey(const std::string& keyText);
  // Body and headers exactly as given.
  static GatewayReply raw(std::string body, HeaderList headers = {});
  // An HTTP-level answer (status, close) instead of a gateway frame.
  static GatewayReply fault(Reply http);
  // The command list as a reply: {"form":{"onload":{"name":commands}}} plus `extra` members.
  static GatewayReply commands(const std::string& commandList, const std::string& extraMembers = "",
                               bool gzip = true);
};

class FakePaymentGateway {
 public:
  FakePaymentGateway();
  ~FakePaymentGateway();

  // The base URL ("http://127.0.0.1:<port>") to use for both the gateway and the log host.
  std::string baseUrl() const { return server_.baseUrl(); }
  // The public key to install in the client, and the private key that opens its requests.
  std::string publicKeyText() const;
  const cc::RsaKey& key() const { return *key_; }
  // Switches to another key pair (the old key no longer opens requests).
  void rotateKey();

  // Scripted replies are used once each, in order; then the default answers.
  void script(GatewayReply reply);
  void scriptLog(GatewayReply reply);
  void setDefault(GatewayReply reply);
  void setLogDefault(GatewayReply reply);

  // Replies to requests whose action method is `actionMethod` ("main" for payments, "obtain" for
  // the configuration, "gentid") wait until releaseHeld() or the gateway's end. Such a request
  // is recorded, and takes its scripted reply, when it arrives.
  void holdReplies(const std::string& actionMethod);
  void releaseHeld();

  std::vector<GatewayRequest> requests() const;
  GatewayRequest lastRequest() const;
  std::size_t requestCount() const;
  bool waitForRequests(std::size_t n) const;

  // The cashier page's address; `query` (without "?") is handed to the page (see the page).
  std::string cashierUrl(const std::string& query = "") const;
  // The page's text (testing/pages/cashier.html).
  static std::string cashierPage();

  FakeServer& server() { return server_; }

 private:
  Reply answer(const RecordedRequest& request);

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string> held_;
  bool stopping_ = false;
  std::optional<cc::RsaKey> key_;
  std::deque<GatewayReply> scripted_, scriptedLog_;
  GatewayReply default_, logDefault_;
  std::vector<GatewayRequest> requests_;
  FakeServer server_;
};

}  // namespace testkit
