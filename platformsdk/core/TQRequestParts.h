// What the login and payment request functions share when they build a request and answer their
// blocks: the fixed failure texts, the values a request reads, posting through the scrambled front
// end, and the failure block of a request that never got an answer. For those two files only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/device/DeviceProfile.h"
#include "platform/foundation/Value.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/ShareVale.h"
#include "platformsdk/core/TQValueText.h"

namespace TQRequestParts {

using MessageFailure = std::function<void(const ns::Value& message)>;
using CodeFailure = std::function<void(const ns::Value& message, const ns::Value& code)>;

inline const ns::Value kServerError(std::string("服务器错误"));
inline const ns::Value kUnreachableCode(std::string("501"));

inline ns::Value text(const std::optional<std::string>& value) { return TQValueText::value(value); }
inline ns::Value text(const char* value) { return ns::Value(std::string(value)); }
inline ns::Value text(std::string value) { return ns::Value(std::move(value)); }

// The advertising identifier itself, read at each request whatever the tracking setting (not the
// stand-in ShareVale keeps); nil when the device has none.
inline ns::Value advertisingId() {
  return text(dev::DeviceProfile::current()->advertisingIdentifier);
}

inline std::shared_ptr<ShareVale> share() { return ShareVale::sharedInstance(); }

inline void postMain(const std::string& path, ns::Dictionary params,
                     NetWorkManager::Success success, NetWorkManager::Failure failure) {
  NetWorkManager::sharedInstance()->PostCouponURL(path, ns::Value(std::move(params)),
                                                  std::move(success), std::move(failure));
}

// A refusal's message from the reply, or "服务器错误" when the reply has none: the player always
// reads something.
inline ns::Value said(const ns::Value& message) { return ns::Value(TQValueText::said(message)); }

// The failure block of a request that got no answer: "服务器错误" (with the code "501").
inline NetWorkManager::Failure serverError(MessageFailure failed) {
  return [failed](const ns::ErrorPtr&) {
    if (failed) failed(kServerError);
  };
}
inline NetWorkManager::Failure serverError(CodeFailure failed) {
  return [failed](const ns::ErrorPtr&) {
    if (failed) failed(kServerError, kUnreachableCode);
  };
}

}  // namespace TQRequestParts
