// Process-wide switches and app-list values that report replies set, persisted as enciphered
// keychain JSON; and the environment mode that picks the gateway. Not thread-safe: used from the
// token queue.
#pragma once

#include <cstdint>
#include <string>

#include "platform/foundation/Value.h"

class ASSSettingModel {
 public:
  static bool getVkeySwitchInTokenMode();
  static void setVkeySwitchInTokenMode(bool on);
  static bool getVkeySwitchInDataMode();
  static void setVkeySwitchInDataMode(bool on);
  static bool getGidSwitch();
  static void setGidSwitch(bool on);
  static bool getLogUploadSwitch();
  static void setLogUploadSwitch(bool on);

  static void initializeSettings();
  static void saveSetting();
  static void clearSetting();
};

class ASSApplistModel {
 public:
  static ns::Value getAppSchemeVersion();
  static void setAppSchemeVersion(ns::Value version);
  static ns::Value getAppSchemeList();
  static void setAppSchemeList(ns::Value list);
  static bool isInRequest();
  static void setInRequest(bool inRequest);

  static void initializeSettings();
  static void saveSetting();
  static void clearSetting();
};

class ASSSettingAccesser {
 public:
  static void updateSettingModel(const ns::Value& reply);
  static bool verifyVersionUpdated(const ns::Value& reply);
};

class ASSCommon {
 public:
  static void setupEnvironmentMode(std::int32_t mode);
  static std::int32_t environmentMode();
  static std::string getRPCURL();
  static std::string getServerHost();
  static bool useURLWhitelist();
  // Where each mode's gateway lives (tests point them at a loopback gateway).
  static void setGatewayURLs(std::string production, std::string test, std::string stable);
};
