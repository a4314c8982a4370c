// The platform SDK's launch step: installs the process-wide URL cache and asks the platform server
// for the SDK information. An answer that names an update address (a URL) means this SDK is
// outdated: the update popup covers the key window and the facade refuses every later login.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class TQSdkInitUtil : public ns::Object {
 public:
  std::string className() const override { return "TQSdkInitUtil"; }

  static std::shared_ptr<TQSdkInitUtil> sharedInstance();

  static constexpr std::uint64_t kCacheMemoryCapacity = 4 * 1024 * 1024;
  static constexpr std::uint64_t kCacheDiskCapacity = 32 * 1024 * 1024;

  void initDidFinishLaunchingWithOptions();
  // Puts the update popup in the middle of the key window (nothing without a key window).
  void showAlterView();

  // The update address of the last SDK-information answer, as it came; nil when it had none.
  const ns::Value& updateUrl() const { return updateUrl_; }
  void setUpdateUrl(const ns::Value& url) { updateUrl_ = url; }
  // True when updateUrl is a URL, so logins must be refused.
  bool needsUpdate() const;

 private:
  ns::Value updateUrl_;
};
