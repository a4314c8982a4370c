// Reaches the outside umid component (a class found by name at run time) for its token. The
// component is not part of this system: without one every answer is absent. Not a token source
// of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

// What the component answers; an empty function stands for a selector it does not answer.
struct ASSUmidComponent {
  using ResultHandler =
      std::function<void(const std::optional<std::string>& token, const ns::ErrorPtr& error)>;
  std::function<void(const std::string& appkey, std::int32_t environment,
                     const ns::Value& urlService, ResultHandler handler)>
      initWithAppkey;
  std::function<std::optional<std::string>()> getSecurityToken;
};

class ASSUmidTokenCollector {
 public:
  // Starts the component for `mode` (waiting up to 3 s for it), then its token.
  static std::optional<std::string> initAsyncUmidToken(std::int32_t mode);
  static std::optional<std::string> getSyncUmid();
  static std::optional<std::string> getSecurityTokenResult();
  static void getDpInitReflectionMethod(const ASSUmidComponent& component, std::int32_t mode);

  // The class lookup: nullopt means no such class (the default). Tests install one.
  static std::optional<ASSUmidComponent> component();
  static void setComponent(std::optional<ASSUmidComponent> component);
};
