// Small helpers of the RPC client: MD5 texts and its error objects.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"

inline constexpr const char* DTRpcErrorDomain = "DTRpcErrorDomain";
inline constexpr const char* kDTRpcErrorCauseError = "kDTRpcErrorCauseError";

class DTMD5Util {
 public:
  // 32 lower-case hex digits; nullopt for empty input.
  static std::optional<std::string> MD5StringFromString(const std::string& text);
  static std::optional<std::string> MD5StringFromData(const ns::Data& data);
};

class DTRpcUtils {
 public:
  // An error of DTRpcErrorDomain with the reason and description keys; nullopt leaves a key out.
  static ns::ErrorPtr errorWithCode(long code, const std::optional<std::string>& reason,
                                    const std::optional<std::string>& description);
};
