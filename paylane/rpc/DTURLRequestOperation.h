// One asynchronous URL load as a queue operation: its connection runs on one process-wide thread
// with its own run loop (all operations share it), the body is collected in an output stream, an
// explicit state machine (ready, executing, finished, paused) reports its changes, and a running
// load can be cancelled. Before the connection starts, the Cookie header comes from the in-memory
// jar and, when asked for, bodies of 160 bytes or more are gzip-compressed. The base of the RPC
// operations; not a general HTTP client (no redirect or challenge handling of its own).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Operation.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Stream.h"
#include "platform/net/UrlConnection.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlResponse.h"

class DTURLRequestOperation : public ns::Operation, public ns::UrlConnectionDelegate {
 public:
  enum State : std::int32_t { Paused = -1, Initial = 0, Ready = 1, Executing = 2, Finished = 3 };
  // Bodies at least this long are compressed when requestBodyGZip is on.
  static constexpr std::size_t kGZipThreshold = 160;

  DTURLRequestOperation();
  explicit DTURLRequestOperation(ns::UrlRequest request);
  DTURLRequestOperation(ns::UrlRequest request, std::shared_ptr<ns::OutputStream> outputStream);
  ~DTURLRequestOperation() override;
  std::string className() const override { return "DTURLRequestOperation"; }

  // The shared thread every connection runs on (created on first use, lives for the process).
  static std::shared_ptr<ns::RunLoop> URLRequestThread();
  static std::string keyPathFromState(std::int32_t state);
  static bool stateTransitionIsValid(std::int32_t from, std::int32_t to, bool cancelled);
  // A plain queue created once; the RPC client has its own.
  static std::shared_ptr<ns::OperationQueue> defaultOperationQueue();

  bool isAsynchronous() const override { return true; }
  // When ready: executing, and the connection start goes to the running thread (no waiting).
  void start() override;
  // Only a started, unfinished, uncancelled operation reacts: its load fails with the cancelled
  // URL error (-999) on the running thread.
  void cancel() override;
  // Runs didFinish, then moves to finished, so waiters see the processed reply.
  void finish();

  // Hooks around the connection; subclasses extend both.
  virtual void didStart();
  virtual void didFinish();

  // Both run on the running thread.
  void startConnection();
  void cancelConnection();

  // Accessors. The request is changed (headers, body) before sending.
  ns::UrlRequest request() const;
  void setRequest(ns::UrlRequest request);
  ns::UrlResponsePtr response() const;
  void setResponse(ns::UrlResponsePtr response);
  std::optional<ns::Data> responseData() const;
  void setResponseData(std::optional<ns::Data> data);
  // The body decoded with the response's charset (UTF-8 when none), computed once; nullopt when
  // there is no response or body, or the bytes do not decode.
  std::optional<std::string> responseString();
  void clearResponseString();
  ns::ErrorPtr error() const;
  void setError(ns::ErrorPtr error);
  std::int32_t state() const;
  void setState(std::int32_t state);
  std::int64_t totalBytesRead() const;
  bool networkActivityIndicatorVisible() const;
  void setNetworkActivityIndicatorVisible(bool visible);
  bool requestBodyGZip() const;
  void setRequestBodyGZip(bool on);
  const std::shared_ptr<ns::OutputStream>& outputStream() const { return outputStream_; }
  std::set<std::string> runLoopModes() const { return runLoopModes_; }
  std::thread::id createdThread() const { return createdThread_; }
  // Another thread's loop instead of the shared one (before start).
  void setRunningThread(std::shared_ptr<ns::RunLoop> loop);
  std::shared_ptr<ns::RunLoop> runningThread() const;

  // Observes the will/did-change notifications of the state (key path, did-change flag).
  void setStateObserver(std::function<void(const std::string&, bool)> observer);

  // Connection delegate (on the running thread).
  void connectionDidReceiveResponse(ns::UrlConnection&, const ns::UrlResponsePtr& response) override;
  void connectionDidReceiveData(ns::UrlConnection&, const ns::Data& data) override;
  void connectionDidFinishLoading(ns::UrlConnection&) override;
  void connectionDidFailWithError(ns::UrlConnection&, const ns::ErrorPtr& error) override;

 protected:
  void failWithError(const ns::ErrorPtr& error);
  mutable std::recursive_mutex lock_;

 private:
  void sendChange(const std::string& keyPath, bool did);
  std::shared_ptr<DTURLRequestOperation> self();

  ns::UrlRequest request_;
  ns::UrlResponsePtr response_;
  std::optional<ns::Data> responseData_;
  std::optional<std::string> responseString_;
  bool responseStringComputed_ = false;
  ns::ErrorPtr error_;
  std::shared_ptr<ns::OutputStream> outputStream_;
  std::set<std::string> runLoopModes_;
  std::int64_t totalBytesRead_ = 0;
  std::shared_ptr<ns::RunLoop> runningThread_;
  std::thread::id createdThread_;
  bool indicatorVisible_ = true;
  bool requestBodyGZip_ = false;
  ns::UrlConnectionPtr connection_;
  std::int32_t state_ = Initial;
  std::function<void(const std::string&, bool)> stateObserver_;
};

using DTURLRequestOperationPtr = std::shared_ptr<DTURLRequestOperation>;
