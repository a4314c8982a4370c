/*
 * Finds this device's packed identifier or makes a new one. A lookup holds one process-wide lock
 * and tries the process cache, an old user default, the persistent store and an old pasteboard,
 * taking the first entry that opens. If none does, a record is generated, packed, opened again as
 * a test and saved. Callers get the base64 text of the plain record, while packed bytes are what
 * is saved. Opening and packing need the helper, so preInit has to run before either.
 */
#include "paylane/identity/DVCIDMain.h"

#include <chrono>
#include <cmath>
#include <mutex>

#include "paylane/identity/DVCIDBaseUtils.h"
#include "paylane/identity/DVCIDIntUtils.h"
#include "paylane/identity/DVCIDStringUtils.h"
#include "paylane/identity/DVCIDTypeConvert.h"
#include "platform/device/Pasteboard.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Uuid.h"

namespace {

// Guards the whole lookup and the process cache; removal takes it too, so a lookup never caches
// an identifier that is being removed.
std::recursive_mutex& optLock() {
  // The reference is bound once, at first use, and the language makes that initialisation
  // thread-safe.
  static auto& lock = ns::processWide<std::recursive_mutex>();
  return lock;
}

std::optional<std::string>& processCache() {
  static auto& cache = ns::processWide<std::optional<std::string>>();
  return cache;
}

std::mutex recordMakerMutex;
std::function<ns::Data()>& recordMaker = ns::processWide<std::function<ns::Data()>>();

ns::Data makeRecord() {
  // The maker is copied under the lock and called outside it, so a slow maker, or one that
  // installs another maker, does not block on this mutex.
  std::function<ns::Data()> maker;
  {
    std::lock_guard lock(recordMakerMutex);
    maker = recordMaker;
  }
  return maker ? maker() : DVCIDMain::generateDvcid();
}

// Returned in place of an identifier when packed bytes do not open; value() hands it out without
// caching it.
constexpr const char* kUnopenedMarker = "dddddddddddddddddddddddd";
constexpr const char* kBadPlaceMarker = "eeeeeeeeee";

std::uint32_t creationTime() {
  const double seconds =
      std::chrono::duration<double>(ns::Clock::current()->wallNow().time_since_epoch()).count();
  const double whole = std::trunc(seconds);
  // Written as a negation so that NaN gives 0 as well, like zero and negative times.
  if (!(whole > 0)) return 0;
  // Converting a double beyond the 32-bit range is undefined behaviour, so later times stay at the
  // maximum.
  if (whole >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(whole);
}

void append(ns::Data& out, const ns::Data& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

void DVCIDMain::preInit() {
  // testInit opens the pasteboard last, so having it means the earlier steps have run. If it could
  // not be opened, testInit runs again, and its own tests keep what already exists.
  if (mUIPasteBoard) return;
  testInit();
}

void DVCIDMain::testInit() {
  if (!mDvcidHelper) mDvcidHelper = std::make_unique<DVCIDHelper>();
  if (!mDevicePersistentConfig) {
    // The store takes an entry from its file when the keychain's copy of it does not open.
    const DVCIDHelper* helper = mDvcidHelper.get();
    // The callback holds a raw pointer to the helper, so the helper must not be destroyed or
    // replaced while the store can still call it.
    mDevicePersistentConfig = DVCIDPersistentConf::initWithIdentifier(
        std::string(kStoreIdentifier), [helper](const std::string& key, const ns::Value& value) {
          // Entries under other keys are not packed records and pass unchecked.
          if (key != kStoreKey) return true;
          const ns::Data* packed = value.asData();
          return packed && helper->dePack(*packed).has_value();
        });
  }
  if (!mUIPasteBoard) {
    mUIPasteBoard = dev::Pasteboard::pasteboardWithName(kOldPasteboardName, true);
    if (mUIPasteBoard && !mUIPasteBoard->persistent()) mUIPasteBoard->setPersistent(true);
  }
}

std::optional<ns::Data> DVCIDMain::packedFromDefaults() {
  return ns::UserDefaults::standard()->dataForKey(kOldDefaultsKey);
}

std::optional<ns::Data> DVCIDMain::packedFromStore() {
  if (!mDevicePersistentConfig) return std::nullopt;
  const ns::Value value = mDevicePersistentConfig->objectForKey(kStoreKey);
  if (const ns::Data* packed = value.asData()) return *packed;
  return std::nullopt;
}

std::optional<ns::Data> DVCIDMain::packedFromPasteboard() {
  if (!mUIPasteBoard) return std::nullopt;
  return mUIPasteBoard->dataForPasteboardType(kOldPasteboardType);
}

std::optional<std::string> DVCIDMain::value() {
  std::lock_guard lock(optLock());
  // An empty cached text counts as a miss.
  if (processCache() && !processCache()->empty()) return processCache();
  preInit();

  std::optional<ns::Data> taken;
  // Each candidate is opened before it is taken, so a damaged entry falls through to the next
  // place and does not end the lookup.
  if (auto packed = packedFromDefaults(); packed && isDvcidValid(*packed)) {
    taken = std::move(packed);  // read only: never copied into the store
  } else if (auto stored = packedFromStore(); stored && isDvcidValid(*stored)) {
    taken = std::move(stored);
  } else if (auto shared = packedFromPasteboard(); shared && isDvcidValid(*shared)) {
    // Copied into the store, so the next launch finds it there before it comes to the pasteboard.
    saveDvcid(*shared);
    taken = std::move(shared);
  }

  if (taken) {
    // isDvcidValid reported only success and dropped the record, so it is opened once more here.
    const auto record = mDvcidHelper->dePack(*taken);
    if (!record) return std::string(kUnopenedMarker);
    processCache() = DVCIDTypeConvert::NSData2Base64(*record);
    return processCache();
  }

  const auto record = generateDvcidAndSave();
  // A failure leaves the cache empty, so the next call tries again.
  processCache() = record ? DVCIDTypeConvert::NSData2Base64(*record) : std::nullopt;
  return processCache();
}

std::optional<ns::Data> DVCIDMain::generateDvcidAndSave() {
  preInit();
  const ns::Data record = makeRecord();
  const auto packed = mDvcidHelper->pack(record);
  // A record that cannot be read back, such as one with a wrong check value from a substitute
  // maker, is not stored.
  if (!packed || !isDvcidValid(*packed)) return std::nullopt;
  saveDvcid(*packed);
  return record;
}

bool DVCIDMain::isDvcidValid(const ns::Data& packed) {
  preInit();
  return mDvcidHelper->dePack(packed).has_value();
}

void DVCIDMain::saveDvcid(const ns::Data& packed) {
  preInit();
  if (!mDevicePersistentConfig) return;
  mDevicePersistentConfig->setObject(ns::Value(packed), kStoreKey);
  mDevicePersistentConfig->commit();
}

void DVCIDMain::removeDvcid() {
  std::lock_guard lock(optLock());
  preInit();
  if (mDevicePersistentConfig) {
    mDevicePersistentConfig->removeObjectForKey(kStoreKey);
    mDevicePersistentConfig->commit();
  }
  processCache().reset();
}

// Layout, with integers big-endian: bytes 0-3 creation time, 4-7 random value, 8-9 the constants 3
// and 0, 10-13 hash of a fresh id text, 14-17 check value.
ns::Data DVCIDMain::generateDvcid() {
  ns::Data record;
  append(record, DVCIDIntUtils::bytes(creationTime()));
  append(record, DVCIDIntUtils::bytes(DVCIDBaseUtils::randomValue()));
  record.push_back(0x03);
  record.push_back(0x00);
  append(record, DVCIDIntUtils::bytes(static_cast<std::uint32_t>(
                     DVCIDStringUtils::hashCode(uniqueGlobalDeviceIdentifier()))));
  // Must come last: the record now holds 4 + 4 + 2 + 4 = 14 bytes, exactly those the check value
  // covers.
  append(record, DVCIDIntUtils::bytes(DVCIDHelper::checkValue(record)));
  return record;
}

// Gives a new text on each call; the record keeps only its 32-bit hash.
std::string DVCIDMain::uniqueGlobalDeviceIdentifier() {
  std::string uuid = ns::uuidString();
  return uuid.empty() ? DVCIDBaseUtils::uniqueID() : uuid;
}

// Nil means the place is empty, the marker that it holds bytes which do not open. The helper is
// used without a test, so callers run preInit first.
std::optional<std::string> DVCIDMain::textOfPlace(const std::optional<ns::Data>& packed) {
  if (!packed || packed->empty()) return std::nullopt;
  const auto record = mDvcidHelper->dePack(*packed);
  if (!record) return std::string(kBadPlaceMarker);
  return DVCIDTypeConvert::NSData2Base64(*record);
}

std::optional<std::string> DVCIDMain::getDVCIDFromOldNSUserDefaults() {
  preInit();
  return textOfPlace(packedFromDefaults());
}

std::optional<std::string> DVCIDMain::getDVCIDFromOldUIPasteboard() {
  preInit();
  return textOfPlace(packedFromPasteboard());
}

// Reads the same store entry that value() uses.
std::optional<std::string> DVCIDMain::getDVCIDFromOldKeyChain() {
  preInit();
  return textOfPlace(packedFromStore());
}

std::string DVCIDMain::NSData2Str(const ns::Data& packed) {
  preInit();
  const auto record = mDvcidHelper->dePack(packed);
  if (!record) return kUnopenedMarker;
  // The marker also covers an encoding that yields nothing.
  return DVCIDTypeConvert::NSData2Base64(*record).value_or(kUnopenedMarker);
}

void DVCIDMain::resetCacheForTesting() {
  std::lock_guard lock(optLock());
  processCache().reset();
}

// An empty function brings back generateDvcid, because makeRecord tests the maker before calling
// it.
void DVCIDMain::setRecordMakerForTesting(std::function<ns::Data()> maker) {
  std::lock_guard lock(recordMakerMutex);
  recordMaker = std::move(maker);
}
