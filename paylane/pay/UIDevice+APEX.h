// What the payment SDK says about the device in its gateway requests: the Msp user agent, the
// terminal id and client key with their life cycle, the SDK's own stable random ids and small
// readers of the system, network and hardware. Not the security SDK's device data (it only
// starts a token run and reads the current token id).
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace APEX {

// "Msp/15.5.7 (" + 24 items joined by ";" + ")"; queues one security-SDK token run per build.
std::string userAgent();
// Non-texts and empty texts give ""; ";", "(" and ")" are removed.
std::string getSafeString(const ns::Value& object);
std::string currentVersion();
std::string osVersion();
std::string kernelName();
// The hardware model code, cleaned.
std::string getPlatform();
std::string networkType();
std::string networkType(bool wifiPresent);
// {"SSID": ..., "BSSID": ...} of the joined Wi-Fi network, or nil when there is none.
ns::Value wifiInterface();

// 30 characters of [0-9a-z], made once and kept in the keychain.
std::string udid();
std::string imei();
std::string imsi();
std::string virtualImei();
std::string virtualImsi();

// The saved client key, or a fresh unsaved 10-character text.
std::string clientKey();
// The keychain's terminal id; dropped first when the client key is gone or too short.
std::optional<std::string> tid();
void clearTid();
void saveTid(const ns::Value& tid, const ns::Value& clientKey);

}  // namespace APEX
