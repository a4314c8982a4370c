/*
 * Keeps two user-defaults entries for each app name, the id and the time it was stored, each under
 * a fixed prefix joined to the name. setAid and cleanAid both write through store, which sets the
 * pair and then synchronizes.
 */
#include "paylane/identity/AidStorage.h"

#include <chrono>

#include "platform/foundation/Clock.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Changing either prefix would leave entries already stored out of reach.
constexpr const char* kAidPrefix = "EvQwnbilKezpOJey";
constexpr const char* kTimePrefix = "rKrMJgyAEbVtSQGi";

void store(const std::string& appName, const std::string& aid, double time) {
  auto defaults = ns::UserDefaults::standard();
  defaults->setObject(ns::Value(aid), kAidPrefix + appName);
  defaults->setDouble(time, kTimePrefix + appName);
  defaults->synchronize();
}

}  // namespace

std::shared_ptr<AidStorage> AidStorage::instance() {
  static const auto& shared =
      ns::processWide<std::shared_ptr<AidStorage>>(std::make_shared<AidStorage>());
  return shared;
}

void AidStorage::setAid(const std::string& aid, const std::string& appName) {
  const double now =
      std::chrono::duration<double>(ns::Clock::current()->wallNow().time_since_epoch()).count();
  store(appName, aid, now);
}

std::string AidStorage::aidValue(const std::string& appName) {
  return ns::UserDefaults::standard()->stringForKey(kAidPrefix + appName).value_or("");
}

double AidStorage::aidGenTime(const std::string& appName) {
  return ns::UserDefaults::standard()->doubleForKey(kTimePrefix + appName);
}

// AidManager does not treat an empty id as fresh, whatever its time, so the next request after
// this goes to the service.
void AidStorage::cleanAid(const std::string& appName) { store(appName, "", 0); }
