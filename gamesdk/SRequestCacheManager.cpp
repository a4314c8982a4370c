#include "gamesdk/SRequestCacheManager.h"

#include <algorithm>
#include <mutex>

#include "gamesdk/SHttpEntityBase.h"
#include "gamesdk/SHttpUtils.h"
#include "gamesdk/SLog.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/UserDefaults.h"

namespace {
std::mutex instanceMutex;
std::shared_ptr<SRequestCacheManager>& instanceSlot() {
  static auto& instance = ns::processWide<std::shared_ptr<SRequestCacheManager>>();
  return instance;
}
}  // namespace

std::shared_ptr<SRequestCacheManager> SRequestCacheManager::create() {
  auto manager = std::shared_ptr<SRequestCacheManager>(new SRequestCacheManager());
  ns::NotificationCenter::defaultCenter()->addObserver(
      manager, &SRequestCacheManager::reachabilityChanged,
      std::string(kSNetworkReachabilityChangedNotification), nullptr);
  return manager;
}

std::shared_ptr<SRequestCacheManager> SRequestCacheManager::getInstance() {
  std::lock_guard lock(instanceMutex);
  auto& slot = instanceSlot();
  if (!slot) slot = create();
  return slot;
}

void SRequestCacheManager::resetForTesting() {
  std::shared_ptr<SRequestCacheManager> old;
  {
    std::lock_guard lock(instanceMutex);
    old = std::move(instanceSlot());
    instanceSlot() = create();
  }
  if (old) ns::NotificationCenter::defaultCenter()->removeObserver(old);
}

void SRequestCacheManager::setup() {
  reloadRequestCaches();
  if (!hostReachability_) {
    hostReachability_ = SReachability::reachabilityWithHostName(probeHostName());
    if (hostReachability_) hostReachability_->startNotifier();
  }
  if (!internetReachability_) {
    internetReachability_ = SReachability::reachabilityForInternetConnection();
    if (internetReachability_) internetReachability_->startNotifier();
  }
}

void SRequestCacheManager::reachabilityChanged(const ns::Notification& notification) {
  const ns::Object* object = notification.object.get();
  if (!object) return;
  if (hostReachability_ && object == hostReachability_.get()) {
    networkIsConnected_ = hostReachability_->currentReachabilityStatus() != SReachability::NotReachable;
    if (networkIsConnected_) networkCameUp();
    // The host watcher reports once.
    hostReachability_->stopNotifier();
  } else if (internetReachability_ && object == internetReachability_.get()) {
    if (networkIsConnected_) return;
    networkIsConnected_ =
        internetReachability_->currentReachabilityStatus() != SReachability::NotReachable;
    if (networkIsConnected_) networkCameUp();
  }
}

void SRequestCacheManager::networkCameUp() {
  sendTempRequest();
  sendCacheRequest();
}

void SRequestCacheManager::addTempRequest(const SRequestPtr& request) {
  if (!request) return;
  removeTempRequest(request);
  // Bounds the resends of a request that keeps failing: its tries include the first send.
  if (request->tries() >= maxRetryTimes_) {
    SLog(ns::format("drop request after %lu tries: %@", request->tries(), request->url()));
    return;
  }
  tempRequestCaches_.push_back(request);
}

void SRequestCacheManager::removeTempRequest(const SRequestPtr& request) {
  auto it = std::find(tempRequestCaches_.begin(), tempRequestCaches_.end(), request);
  if (it == tempRequestCaches_.end()) return;
  (*it)->cancelAndCleanCallback();
  tempRequestCaches_.erase(it);
}

void SRequestCacheManager::addRequestCache(const SRequestCachePtr& record) {
  if (!record) return;
  record->setRequested(true);
  auto it = std::find_if(requestCaches_.begin(), requestCaches_.end(),
                         [&](const SRequestCachePtr& r) { return r->identifier() == record->identifier(); });
  if (it != requestCaches_.end()) requestCaches_.erase(it);
  requestCaches_.push_back(record);
  updateRequestCaches();
}

void SRequestCacheManager::removeRequestCache(const SRequestCachePtr& record) {
  if (record) removeRequestCacheByIdentifier(record->identifier());
}

void SRequestCacheManager::removeRequestCacheByIdentifier(const std::string& identifier) {
  auto it = std::find_if(requestCaches_.begin(), requestCaches_.end(),
                         [&](const SRequestCachePtr& r) { return r->identifier() == identifier; });
  if (it != requestCaches_.end()) requestCaches_.erase(it);
  updateRequestCaches();
}

void SRequestCacheManager::reloadRequestCaches() {
  requestCaches_.clear();
  ns::Value stored = ns::UserDefaults::standardUserDefaults()->objectForKey(kStoreKey);
  const ns::Array* entries = stored.asArray();
  if (!entries) return;
  for (const auto& entry : *entries) {
    if (auto record = SRequestCache::requestWithDictionary(entry))
      requestCaches_.push_back(std::move(record));
    else
      SLog(ns::format("skipped a stored request that is not a complete record: %@", entry));
  }
}

void SRequestCacheManager::updateRequestCaches() {
  if (requestCaches_.empty()) {
    clear();
    return;
  }
  ns::Array stored;
  for (const auto& record : requestCaches_) stored.push_back(record->dictionaryValue());
  auto defaults = ns::UserDefaults::standardUserDefaults();
  defaults->removeObjectForKey(kStoreKey);
  defaults->setObject(ns::Value(std::move(stored)), kStoreKey);
  defaults->synchronize();
}

void SRequestCacheManager::clear() {
  auto defaults = ns::UserDefaults::standardUserDefaults();
  defaults->removeObjectForKey(kStoreKey);
  defaults->synchronize();
}

void SRequestCacheManager::sendTempRequest() {
  if (tempPassRunning_ || tempRequestCaches_.empty()) return;
  tempPassRunning_ = true;
  tempPass_ = tempRequestCaches_;
  sendNextTemp();
}

void SRequestCacheManager::sendNextTemp() {
  // Skip requests that left the queue since the pass began.
  while (!tempPass_.empty() &&
         std::find(tempRequestCaches_.begin(), tempRequestCaches_.end(), tempPass_.front()) ==
             tempRequestCaches_.end())
    tempPass_.erase(tempPass_.begin());
  if (tempPass_.empty()) {
    tempPassRunning_ = false;
    return;
  }
  SRequestPtr original = tempPass_.front();
  tempPass_.erase(tempPass_.begin());
  // The owner's callbacks, taken now: removing the original from the queue cleans them.
  SRequestSuccess ownerSuccess = original->success();
  SRequestFailure ownerFailure = original->failure();
  const unsigned long tries = original->tries();
  std::weak_ptr<SRequestCacheManager> weak =
      std::static_pointer_cast<SRequestCacheManager>(shared_from_this());
  // The resend carries the owner's callbacks and the count of tries on, so an owner that queues
  // it again gets a request that resends like the first, bounded by maxRetryTimes.
  auto adopt = [ownerSuccess, ownerFailure, tries](const SRequestPtr& resent) {
    resent->setSuccess(ownerSuccess);
    resent->setFailure(ownerFailure);
    resent->setTries(tries + 1);
  };
  auto next = [weak, original] {
    if (auto self = weak.lock()) {
      self->removeTempRequest(original);
      self->sendNextTemp();
    }
  };
  try {
    SHttpUtils::requestWithHttpMethodURL(
        original->method(), original->url(), original->params(),
        [adopt, next, ownerSuccess](const SRequestPtr& resent, const ns::Value& json) {
          adopt(resent);
          if (ownerSuccess) ownerSuccess(resent, json);
          next();
        },
        [adopt, next, ownerFailure](const SRequestPtr& resent, const SErrorPtr& error) {
          adopt(resent);
          if (ownerFailure) ownerFailure(resent, error);
          next();
        },
        false);
  } catch (...) {
    tempPassRunning_ = false;
    tempPass_.clear();
    throw;
  }
}

void SRequestCacheManager::sendCacheRequest() {
  if (cachePassRunning_) return;
  auto it = std::find_if(requestCaches_.begin(), requestCaches_.end(),
                         [](const SRequestCachePtr& r) { return !r->requested(); });
  if (it == requestCaches_.end()) return;
  SRequestCachePtr record = *it;
  record->setRequested(true);
  cachePassRunning_ = true;
  std::weak_ptr<SRequestCacheManager> weak =
      std::static_pointer_cast<SRequestCacheManager>(shared_from_this());
  try {
    SHttpUtils::requestWithHttpMethodURL(
        record->method(), record->url(), record->params(),
        [weak, record](const SRequestPtr&, const ns::Value& json) {
          auto self = weak.lock();
          if (!self) return;
          self->cachePassRunning_ = false;
          if (SHttpEntityBase(json).success()) self->removeRequestCache(record);
          else self->updateRequestCaches();
          self->sendCacheRequest();
        },
        [weak, record](const SRequestPtr&, const SErrorPtr&) {
          auto self = weak.lock();
          if (!self) return;
          self->cachePassRunning_ = false;
          record->setRetryTimes(record->retryTimes() + 1);
          if (record->retryTimes() >= self->maxRetryTimes_) self->removeRequestCache(record);
          else self->updateRequestCaches();
          self->sendCacheRequest();
        },
        false);
  } catch (...) {
    cachePassRunning_ = false;
    throw;
  }
}

void SRequestCacheManager::resendAllRequest() {
  if (!networkIsConnected_) return;
  reloadRequestCaches();
  sendTempRequest();
  sendCacheRequest();
}

void SRequestCacheManager::resendAllTempRequest() {
  if (networkIsConnected_) sendTempRequest();
}

void SRequestCacheManager::resendAllCacheRequest() {
  if (!networkIsConnected_) return;
  reloadRequestCaches();
  sendCacheRequest();
}
