/*
 * Pins the inputs of a device identifier (clock, random bytes, UUIDs) and lets tests look straight
 * into the places that hold one: the keychain, a property list file, the user defaults and
 * numbered pasteboards. The hooks are process-wide, so the constructor installs them and the
 * destructor takes them out for the next test. An app restart is imitated by dropping cached
 * state, without touching the keychain or the file. The store readers go around the identity
 * classes, so a test can compare what those classes report with what is really stored.
 */
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "IdentityFixture.h"
#include "paylane/identity/DVCDevice.h"
#include "paylane/identity/DVCIDCommonUDID.h"
#include "paylane/identity/DVCIDHelper.h"
#include "paylane/identity/DVCIDIntUtils.h"
#include "paylane/identity/DVCIDMain.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/AppHome.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"
#include "platform/security/Keychain.h"
#include "platform/security/Random.h"

namespace identitytest {

namespace {

ns::UuidBytes fixedUuidBytes() {
  ns::UuidBytes bytes{};
  const std::string hex = "E621E1F8C36C495A93FC0C247A3E6E5F";
  for (std::size_t i = 0; i < 16; ++i) bytes[i] = std::stoi(hex.substr(2 * i, 2), nullptr, 16);
  return bytes;
}

// The dictionary travels in the item's service attribute, not in its secret data, so a search has
// to ask for attributes.
sec::KeychainQuery storeQuery() {
  sec::KeychainQuery query;
  query.itemClass = sec::ItemClass::genericPassword;
  query.generic = ns::dataFromString("Kestl");
  query.returnAttributes = true;
  return query;
}

}  // namespace

IdentityTest::IdentityTest()
    : clock(ns::ManualClock::install(std::chrono::system_clock::time_point(
          std::chrono::seconds(static_cast<long long>(kFixedTime))))) {
  ns::setUuidGenerator(fixedUuidBytes);
  setRandom(random_);
  newProcess();
}

IdentityTest::~IdentityTest() {
  DVCIDMain::setRecordMakerForTesting({});
  DVCDevice::resetForTesting();
  ns::UserDefaults::resetStandardUserDefaults();
  cc::setRandomSourceForTesting({});
  ns::setUuidGenerator({});
  ns::Clock::setCurrent(nullptr);
}

void IdentityTest::setRandom(std::uint32_t value) {
  random_ = value;
  // Repeats the value's four bytes, high byte first, over any length: 0x12345678 fills six bytes
  // as 12 34 56 78 12 34. Two draws therefore give equal bytes until a test calls setRandom again.
  cc::setRandomSourceForTesting([value](std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * (i % 4)));
  });
}

void IdentityTest::randomUuids() { ns::setUuidGenerator({}); }

void IdentityTest::newProcess() {
  DVCDevice::resetForTesting();
  ns::UserDefaults::resetStandardUserDefaults();
  dev::Pasteboard::resetForTesting();
}

void IdentityTest::switchTo(const std::shared_ptr<ns::AppHome>& home) {
  // The defaults are dropped while the old home is still current, and once more by newProcess()
  // after the change, so the next read starts from the new home.
  ns::UserDefaults::resetStandardUserDefaults();
  homes.use(home);
  newProcess();
}

// Builds the 18-byte record by hand: time (4), random (4), the bytes 3 and 0, four constant bytes,
// then the check value (4). The check value covers the 14 bytes before it, so it has to come last.
std::string IdentityTest::identifierWithRandom(std::uint32_t random) {
  ns::Data record = DVCIDIntUtils::bytes(static_cast<std::uint32_t>(kFixedTime));
  const ns::Data r = DVCIDIntUtils::bytes(random);
  record.insert(record.end(), r.begin(), r.end());
  record.push_back(3);
  record.push_back(0);
  const ns::Data h = DVCIDIntUtils::bytes(0x45d5833c);
  record.insert(record.end(), h.begin(), h.end());
  const ns::Data check = DVCIDIntUtils::bytes(DVCIDHelper::checkValue(record));
  record.insert(record.end(), check.begin(), check.end());
  return ns::base64::encode(record);
}

ns::Data IdentityTest::packedOf(const std::string& identifier) {
  return *DVCIDHelper().pack(*ns::base64::decode(identifier));
}

ns::Value IdentityTest::keychainStore() {
  std::vector<sec::KeychainAttributes> found;
  if (sec::Keychain::shared().copyMatching(storeQuery(), &found) != sec::errSecSuccess) return {};
  const auto& service = found.front().service;
  if (!service || !std::holds_alternative<ns::Data>(*service)) return {};
  return ns::PropertyList::propertyListWithData(std::get<ns::Data>(*service));
}

// This updates an existing item and does not add one, so a test must have opened the store once
// before calling it.
void IdentityTest::setKeychainStore(const ns::Dictionary& dict) {
  sec::KeychainAttributes changes;
  changes.service = *ns::PropertyList::dataWithPropertyList(ns::Value(dict));
  sec::KeychainQuery query = storeQuery();
  query.returnAttributes = false;
  ASSERT_EQ(sec::Keychain::shared().update(query, changes), sec::errSecSuccess);
}

ns::Value IdentityTest::fileStore() {
  return ns::PropertyList::dictionaryWithContentsOfFile(ns::AppHome::current()->documents() +
                                                        "/.DVCSystemConfig/Kestl");
}

ns::Value IdentityTest::localDictionary() {
  return ns::UserDefaults::standard()->objectForKey("DVCID");
}

ns::Value IdentityTest::slot(int index) {
  // Passing false keeps the look from creating the pasteboard. A missing pasteboard gives nil,
  // while one without data of this type gives an empty dictionary.
  const auto pasteboard =
      dev::Pasteboard::pasteboardWithName("com.DVCID." + std::to_string(index), false);
  if (!pasteboard) return {};
  const auto data = pasteboard->dataForPasteboardType("com.DVCID");
  if (!data) return ns::Dictionary{};
  return ns::KeyedUnarchiver::unarchiveObjectWithData(*data);
}

void IdentityTest::putSlot(int index, const ns::Value& content) {
  const auto pasteboard =
      dev::Pasteboard::pasteboardWithName("com.DVCID." + std::to_string(index), true);
  pasteboard->setData(*ns::KeyedArchiver::archivedDataWithRootObject(content), "com.DVCID");
}

std::map<std::string, std::string> IdentityTest::fileSnapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(homes.root())) {
    struct stat st;
    if (::stat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Inode and modification time are included so that a rewrite with identical content still
    // shows as a change.
    files[entry.path().string()] =
        std::to_string(st.st_ino) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
        std::to_string(st.st_mtim.tv_nsec) + ":" + std::to_string(st.st_size);
  }
  return files;
}

}  // namespace identitytest
