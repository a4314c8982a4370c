#include "paylane/rpc/DTRpcConfig.h"

namespace {
// The calling thread's config, shared by every manager as a thread's own slot would be.
thread_local DTRpcConfigPtr localRpcConfig;
}  // namespace

DTRpcConfigPtr DTRpcConfigManager::configForScope(int scope) const {
  std::lock_guard lock(mutex_);
  if (scope == Global) return globalConfig_;
  if (scope == CurrentThread) return localRpcConfig;
  return nullptr;
}

void DTRpcConfigManager::setConfig(DTRpcConfigPtr config, int scope) {
  std::lock_guard lock(mutex_);
  if (config && !config->operationType.empty()) {
    operationTypeConfigs_[config->operationType] = std::move(config);
    return;
  }
  if (scope == Global) {
    if (config) globalConfig_ = std::move(config);
  } else if (scope == CurrentThread) {
    localRpcConfig = std::move(config);
  }
}

// Read under the lock too: the security SDK registers configs and calls from different queues.
DTRpcConfigPtr DTRpcConfigManager::preferredConfig(const std::string& operationType) {
  std::lock_guard lock(mutex_);
  if (!operationType.empty()) {
    auto it = operationTypeConfigs_.find(operationType);
    if (it != operationTypeConfigs_.end()) return it->second;
  }
  if (localRpcConfig) {
    auto config = std::move(localRpcConfig);
    localRpcConfig.reset();
    return config;
  }
  return globalConfig_;
}

DTRpcConfigPtr DTRpcConfigManager::globalConfig() const {
  std::lock_guard lock(mutex_);
  return globalConfig_;
}

std::map<std::string, DTRpcConfigPtr> DTRpcConfigManager::operationTypeConfigs() const {
  std::lock_guard lock(mutex_);
  return operationTypeConfigs_;
}
