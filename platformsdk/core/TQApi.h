// Where the platform server lives and the fixed strings the SDK builds addresses from. The API
// base and the two host-bound addresses are deployment values: start-up (or a test) points them
// at the server in use; every request URL is the API base followed directly by a path.
#pragma once

#include <string>

namespace TQApi {

// The SDK's own version, sent to the server and shown in the user centre.
inline constexpr const char* kSdkVersion = "8";
// The platform's game-box app.
inline constexpr const char* kBoxScheme = "TenvoBox://";
// Appended to the box scheme to open its rebate page.
inline constexpr const char* kRebateKey = "fanliURL";

// Ends in "sdkapicoupon2/".
std::string apiBase();
void setApiBase(std::string base);
// The API host followed by "://", sent as the Referer of the WeChat payment page.
std::string refererScheme();
void setRefererScheme(std::string scheme);
// The box app's download page.
std::string boxDownloadPage();
void setBoxDownloadPage(std::string address);
// Back to the built-in values.
void resetAddresses();

// API base + path, by plain concatenation.
std::string url(const std::string& path);

}  // namespace TQApi
