// The device values sent with every game SDK server request: the device id kept in the keychain,
// the vendor id, the MAC and IPv4 of "en0", the network kind, the model code and the carrier.
// Class methods only; every value is read afresh on each call. Not a cache: `snapshot` takes all
// of them once for callers that want to reuse them.
#pragma once

#include <optional>
#include <string>

class SDevice {
 public:
  // The device id: the stored one, else the advertising id (tracking on and not all zeros), else
  // the vendor id; stored on first use. Never empty.
  static std::string getIDFA();
  // The vendor id, or a new random UUID (not stored) when the device gives none.
  static std::string getIDFV();
  static std::string generateRandomDeviceID();
  static std::optional<std::string> retrieveDeviceIDFromKeychain();
  static void saveDeviceIDToKeychain(const std::string& deviceID);
  // "AA:BB:CC:DD:EE:FF" of "en0", or "" when it has none.
  static std::string getMacAddress();
  // Dotted IPv4 of "en0" (the last listed), or "".
  static std::string getIPAddress();
  // "wifi", "4g", "3g", "2g", "WWAN" or "".
  static std::string getNetWorkType();
  static std::string getDeviceCode();
  // None without a SIM.
  static std::optional<std::string> getCarrierName();
  // "iPhone", "iPad", "TV" or "unknow".
  static std::string getDevice();

  // The keychain service of the device id: "com.mtarnel.<shortName>".
  static std::string keychainService();

  // Every value above, taken once.
  struct Values {
    std::string idfa;
    std::string idfv;
    std::string mac;
    std::string ip;
    std::string deviceCode;
    std::string systemVersion;
    std::string netWorkType;
    std::optional<std::string> carrierName;
  };
  static Values snapshot();
};
