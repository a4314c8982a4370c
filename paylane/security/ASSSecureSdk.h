// The security SDK's public face: class methods that forward to the process-wide manager.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "paylane/security/ASSSecurityManager.h"

class ASSSecureSdk {
 public:
  // Queues a token run; `mode` is narrowed to 32 bits.
  static void initToken(std::int64_t mode, const ns::Value& parameters,
                        ASSTokenCallback callback = {});
  static void initToken(std::int64_t mode, const std::optional<std::string>& dvcid,
                        const std::optional<std::string>& tid, ASSTokenCallback callback = {});
  static std::shared_ptr<ASSTokenResult> getTokenResult();
  static std::string getDvcid();
  static void saveTrustData(const std::optional<std::string>& data);
  static std::optional<std::string> loadTrustData();
};
