// Transport settings of RPC calls (gateway URL, compression, indicator, time-out) and the manager
// that chooses them per call: by operation type, then a config for the calling thread that serves
// one call, then the global one. Not the calls themselves (see DTRpcClient).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/Url.h"
#include "platform/foundation/Value.h"

class DTRpcConfig {
 public:
  std::optional<ns::Url> gatewayURL;
  bool networkActivityIndicatorVisible = true;
  bool requestGZip = false;
  // When not empty, the config applies to that operation type only.
  std::string operationType;
  double timeout = 10.0;
  ns::Dictionary userInfo;  // carried, not read

  std::shared_ptr<DTRpcConfig> copy() const { return std::make_shared<DTRpcConfig>(*this); }
};

using DTRpcConfigPtr = std::shared_ptr<DTRpcConfig>;

class DTRpcConfigManager {
 public:
  enum Scope { Global = 0, CurrentThread = 1 };

  DTRpcConfigManager() : globalConfig_(std::make_shared<DTRpcConfig>()) {}

  // 0: the global config; 1: the calling thread's config (left in place); others: nullptr.
  DTRpcConfigPtr configForScope(int scope) const;
  // A config with an operation type is kept for that type whatever the scope; otherwise scope 0
  // replaces the global config and scope 1 sets the calling thread's config.
  void setConfig(DTRpcConfigPtr config, int scope);
  // The config for a call: the operation type's own, else the calling thread's (which is then
  // used up), else the global one.
  DTRpcConfigPtr preferredConfig(const std::string& operationType = "");

  DTRpcConfigPtr globalConfig() const;
  std::map<std::string, DTRpcConfigPtr> operationTypeConfigs() const;

 private:
  mutable std::mutex mutex_;
  DTRpcConfigPtr globalConfig_;
  std::map<std::string, DTRpcConfigPtr> operationTypeConfigs_;
};
