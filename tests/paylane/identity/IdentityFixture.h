// Shared set-up of the device-identity tests: fresh homes, a manual clock, fixed UUID and random
// inputs, and a way to start a "new process" (caches forgotten, defaults read again).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Value.h"
#include "testing/TestHomes.h"

namespace identitytest {

inline constexpr const char* kFixedUuid = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
inline constexpr double kFixedTime = 1600000000;

class IdentityTest : public ::testing::Test {
 protected:
  IdentityTest();
  ~IdentityTest() override;

  // The next record gets this random field (time and UUID stay fixed).
  void setRandom(std::uint32_t value);
  // Later UUIDs (app ids, records) are random, so that apps differ.
  void randomUuids();
  // Caches and the first-call check forgotten, defaults and pasteboards read again.
  void newProcess();
  // Makes `home` current and starts a new process there.
  void switchTo(const std::shared_ptr<ns::AppHome>& home);

 public:
  // A valid identifier text whose record has this random field.
  static std::string identifierWithRandom(std::uint32_t random);
  // The sealed form of an identifier text (current model).
  static ns::Data packedOf(const std::string& identifier);

  // The store's dictionary as the keychain item holds it; nil when there is no item.
  static ns::Value keychainStore();
  static void setKeychainStore(const ns::Dictionary& dict);
  // The store's dictionary as the current app's file holds it.
  static ns::Value fileStore();
  // The local dictionary of the current app.
  static ns::Value localDictionary();
  // A slot's archived dictionary (nil when the slot does not exist).
  static ns::Value slot(int index);
  static void putSlot(int index, const ns::Value& content);

 protected:
  // Every file under the test's folders with its identity and modification time, to show that
  // nothing was written.
  std::map<std::string, std::string> fileSnapshot() const;

  h5test::TestHomes homes;
  std::shared_ptr<ns::ManualClock> clock;
  std::uint32_t random_ = 0x12345678;
};

}  // namespace identitytest
