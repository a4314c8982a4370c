// Gathers the device data of one token run into five dictionaries of short keys (IE*
// environment, ID* device, IA* application, IC* custom, and a dynamic one left empty) and hashes
// the static part. Every value is a string; absent answers become empty strings. One collector per
// run, used on the token queue only. Not the report itself (ASSNetworkCoordinator).
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class ASSStaticInfoCollector {
 public:
  // Starts all five dictionaries afresh from the device and the task arguments ("dvcid", "tid").
  void generateStaticInfo(const ns::Value& args);
  // An absent id removes IC4.
  void updateIC4(const std::optional<std::string>& ic4);
  // SHA-1 hex of the sorted "key=value&" text of everything collected so far.
  std::string getCurrentStaticInfoHash() const;
  // IL3, IE11, IE12, IE13: values that change from run to run, added after the hash.
  void updateDynamicInfo();
  void updateUserID(const std::string& userid);
  // Environment, device, application, custom and dynamic entries, in that order.
  ns::Dictionary collectAllStaticData() const;
  std::string generateHashForSensors() const;
  static std::string verifyStringNotNil(const std::optional<std::string>& value);
  std::string getCurrentBSSID() const;

  ns::Dictionary environmentInfo;
  ns::Dictionary deviceInfo;
  ns::Dictionary appInfo;
  ns::Dictionary customInfo;
  ns::Dictionary dynamicInfo;

 private:
  void generateEnvironmentInfo();
  void generateDeviceInfo(const ns::Value& args);
  void generateApplicationInfo();
  void generateCustomInfo(const ns::Value& args);
};
