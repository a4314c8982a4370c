// A loopback stand-in of the payment provider's mobile gateway: takes the RPC form POST (inflating
// gzip bodies), splits out "operationType" and the decoded "requestData" JSON, answers from
// replies scripted per operation type (result status, memo and tips, raw bodies, HTTP status,
// delays, dropped connections), answers a matching "If-None-Match" with 304, and records every
// request with its head as received. For tests and the local world; not a gateway implementation.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testing/FakeServer.h"

namespace testkit {

struct RpcReply {
  Reply http;
  // Adds "ETag": the quoted MD5 of the body, which makes the reply cacheable by the client.
  bool etag = false;

  // {"resultStatus":1000,"result":<resultJson>} (no "result" when resultJson is empty).
  static RpcReply success(const std::string& resultJson);
  // {"resultStatus":<statusJson>,"memo":...,"tips":...}; statusJson is written as given (1001 or "\"1001\"").
  static RpcReply failure(const std::string& statusJson, const std::string& memo, const std::string& tips);
  // Any body and status, as given.
  static RpcReply raw(std::string body, int status = 200, std::string contentType = "application/json");
  // The connection closes without an answer.
  static RpcReply dropped();

  RpcReply& withETag() {
    etag = true;
    return *this;
  }
  RpcReply& after(std::chrono::milliseconds delay) {
    http.delay = delay;
    return *this;
  }
};

struct RpcRequest {
  RecordedRequest http;
  std::string operationType;
  std::string requestData;  // the JSON text, percent-decoded
  bool notModified = false;  // answered with 304
};

class FakeRpcGateway {
 public:
  FakeRpcGateway();
  ~FakeRpcGateway();

  // "http://127.0.0.1:<port>/mgw.htm"
  std::string url() const;
  FakeServer& server() { return server_; }

  // Replies for one operation type, used in order; the last one stays once the others are used.
  void script(const std::string& operationType, RpcReply reply);
  // Drops what was scripted for the operation type; from now on it gets `reply`.
  void rescript(const std::string& operationType, RpcReply reply);
  // What operation types without a script get (default: success with no result).
  void setDefaultReply(RpcReply reply);

  std::vector<RpcRequest> requests() const;
  RpcRequest lastRequest() const;
  bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
  void clear();

 private:
  Reply answer(const RecordedRequest& request);

  FakeServer server_;
  mutable std::mutex mutex_;
  mutable std::condition_variable logged_;
  std::map<std::string, std::deque<RpcReply>> scripts_;
  RpcReply defaultReply_;
  std::vector<RpcRequest> log_;
};

}  // namespace testkit
