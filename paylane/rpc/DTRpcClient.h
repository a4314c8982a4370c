// The mobile-gateway RPC client: sends one remote call (an operation type and an array of
// parameter objects) and gives back the decoded result, synchronously (raising DTRpcException
// on failure) or asynchronously (result and error on the main queue). Transport settings come
// from its config manager; interceptors may replace the operation before and after the call.
// Operations run through a queue of at most 10 at once, their connections on the shared loading
// thread. Not a general HTTP client.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "paylane/rpc/DTRpcConfig.h"
#include "paylane/rpc/DTRpcException.h"
#include "paylane/rpc/DTRpcMethod.h"
#include "paylane/rpc/DTRpcOperation.h"
#include "platform/foundation/OperationQueue.h"

// Sees every synchronous call before it is queued and after it finished; returns the operation
// to go on with.
class DTRpcInterceptor {
 public:
  virtual ~DTRpcInterceptor() = default;
  virtual DTRpcOperationPtr beforeRpcOperation(DTRpcOperationPtr operation) = 0;
  virtual DTRpcOperationPtr afterRpcOperation(DTRpcOperationPtr operation) = 0;
};

class DTRpcClient {
 public:
  using Completion = std::function<void(const ns::Value& result, const ns::ErrorPtr& error)>;

  // A client with default configs (compression off). The shared one turns compression on.
  DTRpcClient();
  static DTRpcClient& defaultClient();

  // The decoded result (nil when the reply had none). Raises DTRpcException on any failure;
  // the request time-out is always 10 seconds. Must not be called on the loading thread.
  ns::Value executeMethod(const DTRpcMethod& method, const ns::Value& params);
  // Queues the call with the config's time-out (the operation's own compression and indicator
  // defaults) and returns at once; `completion`, when given, runs on the main queue.
  DTRpcOperationPtr executeMethodAsync(const DTRpcMethod& method, const ns::Value& params, Completion completion);
  // Interceptors, queue, wait, raise. nil when an interceptor cancelled the operation.
  ns::Value executeOperation(DTRpcOperationPtr operation);

  void addInterceptor(std::shared_ptr<DTRpcInterceptor> interceptor);
  std::vector<std::shared_ptr<DTRpcInterceptor>> interceptors() const;
  void cancelAllOperationsInThread(std::thread::id thread);

  DTRpcConfigPtr configForScope(int scope) const { return configManager_.configForScope(scope); }
  void setConfig(DTRpcConfigPtr config, int scope) { configManager_.setConfig(std::move(config), scope); }
  DTRpcConfigPtr preferredConfig(const std::string& operationType) { return configManager_.preferredConfig(operationType); }
  DTRpcConfigPtr preferredConfig() { return configManager_.preferredConfig(); }

  DTRpcConfigManager& configManager() { return configManager_; }
  const std::shared_ptr<ns::OperationQueue>& requestQueue() const { return requestQueue_; }

 private:
  std::shared_ptr<ns::OperationQueue> requestQueue_;
  DTRpcConfigManager configManager_;
  mutable std::mutex lock_;
  std::vector<std::shared_ptr<DTRpcInterceptor>> interceptors_;
};
