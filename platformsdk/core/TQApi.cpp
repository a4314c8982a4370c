/*
 * Keeps three replaceable server addresses in one mutex-guarded record. Getters hand out copies
 * made under the lock, so a caller's text stays valid when another thread sets a new one.
 */
#include "platformsdk/core/TQApi.h"

#include <mutex>

namespace {

constexpr const char* kDefaultApiBase = "http://api.tavik-platform.example/sdkapicoupon2/";
constexpr const char* kDefaultReferer = "api.tavik-platform.example://";
constexpr const char* kDefaultDownload = "http://www.tavik-platform.example/box/download";

struct Addresses {
  std::mutex mutex;
  std::string apiBase = kDefaultApiBase;
  std::string referer = kDefaultReferer;
  std::string download = kDefaultDownload;
};

// Never freed, so requests still running at exit can read it.
Addresses& addresses() {
  static Addresses* a = new Addresses;
  return *a;
}

// The member pointer picks the text, letting one locked routine serve all three addresses.
std::string read(std::string Addresses::*field) {
  auto& a = addresses();
  std::lock_guard lock(a.mutex);
  return a.*field;
}

void write(std::string Addresses::*field, std::string value) {
  auto& a = addresses();
  std::lock_guard lock(a.mutex);
  a.*field = std::move(value);
}

}  // namespace

namespace TQApi {

std::string apiBase() { return read(&Addresses::apiBase); }
void setApiBase(std::string base) { write(&Addresses::apiBase, std::move(base)); }
std::string refererScheme() { return read(&Addresses::referer); }
void setRefererScheme(std::string scheme) { write(&Addresses::referer, std::move(scheme)); }
std::string boxDownloadPage() { return read(&Addresses::download); }
void setBoxDownloadPage(std::string address) { write(&Addresses::download, std::move(address)); }

// Goes through the setters without holding the lock, as std::mutex cannot be locked twice by one
// thread.
void resetAddresses() {
  setApiBase(kDefaultApiBase);
  setRefererScheme(kDefaultReferer);
  setBoxDownloadPage(kDefaultDownload);
}

// No slash is added: "sdkapicoupon2/" and "pay" give "sdkapicoupon2/pay", so the base must end in
// one and the path start without.
std::string url(const std::string& path) { return apiBase() + path; }

}  // namespace TQApi
