// Every keychain item and user-default key of the payment SDK, in one place, with the fixed
// identity texts the SDK sends (app key, versions). Not a settings object: readers and writers
// use the keychain bindings and the standard user defaults directly.
#pragma once

namespace APPayKeys {

// Keychain items (service: the main bundle's identifier, account: the key).
inline constexpr const char* kTid = "tid";
inline constexpr const char* kUdid = "udid";
inline constexpr const char* kVimei = "vimei";
inline constexpr const char* kVimsi = "vimsi";
inline constexpr const char* kPublicKey = "public_key";

// Standard user defaults.
inline constexpr const char* kType = "pln_type";
inline constexpr const char* kIs12306 = "pln_is12306";
inline constexpr const char* kPaymentType = "pln_paymenttype";
inline constexpr const char* kEndCode = "pln_endcode";
inline constexpr const char* kReturnUrl = "pln_returl";
inline constexpr const char* kSuccessReturnUrl = "pln_succreturl";
inline constexpr const char* kTbReturnUrl = "pln_tbreturl";
inline constexpr const char* kLaunchScheme = "pln_launch_scheme";
inline constexpr const char* kStopFetchConfigTime = "pln_stop_fetch_config_time";
inline constexpr const char* kClientKey = "clientKey";
inline constexpr const char* kMpDvcid = "mpdvcid";
inline constexpr const char* kTradeToken = "com.paylane.paylaneSDK.tradeToken";
inline constexpr const char* kUserAgent = "UserAgent";

// Fixed texts of this SDK build.
inline constexpr const char* kAppKey = "0960376541142830";
inline constexpr const char* kSdkVersion = "15.5.7";
inline constexpr const char* kWebServiceVersion = "3.5.7";

}  // namespace APPayKeys
