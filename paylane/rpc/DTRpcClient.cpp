/*
 * Makes gateway calls, either blocking the caller or through the queue alone. Both paths take one
 * config from the manager, build a DTRpcOperation and run it on requestQueue_, but only the
 * blocking path passes through the interceptors and turns an error into a DTRpcException. lock_
 * guards just the interceptor list.
 */
#include "paylane/rpc/DTRpcClient.h"

#include <chrono>

#include "platform/foundation/Dispatch.h"
#include "platform/net/UrlError.h"

namespace {

// Seconds since 1 January 2001.
double absoluteTimeNow() {
  using namespace std::chrono;
  // The system clock counts from 1970; the 31 years to 2001 hold 11323 days, and 11323 * 86400 =
  // 978307200.
  return duration<double>(system_clock::now().time_since_epoch()).count() - 978307200.0;
}

}  // namespace

DTRpcClient::DTRpcClient() : requestQueue_(ns::OperationQueue::create("DTRpcClient")) {
  requestQueue_->setMaxConcurrentOperationCount(10);
}

DTRpcClient& DTRpcClient::defaultClient() {
  static DTRpcClient* client = [] {
    auto* c = new DTRpcClient();  // lives for the process
    // Changes the global config in place; a config that later replaces it brings its own
    // requestGZip, false by default.
    c->configManager_.globalConfig()->requestGZip = true;
    return c;
  }();
  return *client;
}

ns::Value DTRpcClient::executeMethod(const DTRpcMethod& method, const ns::Value& params) {
  // Look this up once per call and on the caller's thread: a config set for this thread is used up
  // by it.
  DTRpcConfigPtr config = configManager_.preferredConfig(method.operationType);
  auto operation = std::make_shared<DTRpcOperation>(config->gatewayURL, method, params);
  operation->setNetworkActivityIndicatorVisible(config->networkActivityIndicatorVisible);
  operation->setRequestBodyGZip(config->requestGZip);
  return executeOperation(operation);
}

DTRpcOperationPtr DTRpcClient::executeMethodAsync(const DTRpcMethod& method, const ns::Value& params,
                                                  Completion completion) {
  DTRpcConfigPtr config = configManager_.preferredConfig(method.operationType);
  auto operation = std::make_shared<DTRpcOperation>(config->gatewayURL, method, params, config->timeout);
  // The operation owns this block, so a strong capture would form a cycle. If the operation is
  // gone when the main queue runs, the completion gets nil and no error.
  std::weak_ptr<DTRpcOperation> weak = operation;
  operation->setCompletionBlock([weak, completion = std::move(completion)] {
    // Without a completion there is nobody to tell.
    if (!completion) return;
    ns::dispatchMain([weak, completion] {
      auto op = weak.lock();
      completion(op ? op->resultObject() : ns::Value(), op ? op->error() : nullptr);
    });
  });
  requestQueue_->addOperation(operation);
  return operation;
}

ns::Value DTRpcClient::executeOperation(DTRpcOperationPtr operation) {
  // A copy, so the same interceptors see the call before and after, and lock_ is not held while
  // their code runs.
  const auto chain = interceptors();
  for (const auto& interceptor : chain) operation = interceptor->beforeRpcOperation(operation);
  if (!operation) return ns::Value();
  // A cancellation made before queueing gives nil; one that reaches didFinish becomes code 4 and
  // is thrown below.
  if (auto error = operation->error(); error && error->code() == ns::kUrlErrorCancelled) return ns::Value();

  operation->setStartTime(absoluteTimeNow());
  requestQueue_->addOperation(operation);
  operation->waitUntilFinished();

  for (const auto& interceptor : chain) operation = interceptor->afterRpcOperation(operation);
  if (!operation) return ns::Value();
  if (auto error = operation->error()) {
    ns::Dictionary info = error->userInfo();
    info.setObject("operation", ns::Value(std::static_pointer_cast<ns::Object>(
                                    std::static_pointer_cast<ns::Operation>(operation))));
    throw DTRpcException("DTRpcException", error->localizedDescription(), std::move(info),
                         static_cast<std::int32_t>(error->code()));
  }
  return operation->resultObject();
}

void DTRpcClient::addInterceptor(std::shared_ptr<DTRpcInterceptor> interceptor) {
  if (!interceptor) return;
  std::lock_guard lock(lock_);
  interceptors_.push_back(std::move(interceptor));
}

std::vector<std::shared_ptr<DTRpcInterceptor>> DTRpcClient::interceptors() const {
  std::lock_guard lock(lock_);
  return interceptors_;
}

void DTRpcClient::cancelAllOperationsInThread(std::thread::id thread) {
  for (const auto& op : requestQueue_->operations()) {
    // Operations of another kind fail the cast and are left alone.
    auto url = std::dynamic_pointer_cast<DTURLRequestOperation>(op);
    if (url && url->createdThread() == thread) url->cancel();
  }
}
