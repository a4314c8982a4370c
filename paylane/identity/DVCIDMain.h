// The device identifier's engine: finds the packed identifier in its places (a user default, the
// persistent store, a named pasteboard), or makes, seals and saves a new record, and gives the
// record's 24-character base64 text. One text per process is cached for every instance; the whole
// lookup runs under one process-wide lock. Not the identifier shared between apps: see
// DVCIDCommonUDID, which asks this engine only when no app has published one.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "paylane/identity/DVCIDHelper.h"
#include "paylane/identity/DVCIDPersistentConf.h"
#include "platform/foundation/Data.h"

namespace dev {
class Pasteboard;
}

class DVCIDMain {
 public:
  static constexpr const char* kStoreIdentifier = "Kestl";
  static constexpr const char* kStoreKey = "c";
  static constexpr const char* kOldDefaultsKey = "PK_455469921";
  static constexpr const char* kOldPasteboardName = "D_518825059";
  static constexpr const char* kOldPasteboardType = "K_1427156438";

  // The identifier text: cached, found, or newly made; nil when making one failed (nil is
  // cached as "nothing", so the next call tries again).
  std::optional<std::string> value();

  // Open the store, the pasteboard and the sealer: `preInit` all three unless already done,
  // `testInit` each one that is still missing.
  void preInit();
  void testInit();

  // A new record, sealed, checked and saved under the store's key; nil (and nothing saved) when
  // the sealed form does not open again.
  std::optional<ns::Data> generateDvcidAndSave();
  bool isDvcidValid(const ns::Data& packed);
  void saveDvcid(const ns::Data& packed);
  // Removes the saved identifier and empties the process cache.
  void removeDvcid();

  // A new 18-byte record: time, random value, 0x03, 0x00, hash of a fresh UUID text, check value.
  static ns::Data generateDvcid();
  static std::string uniqueGlobalDeviceIdentifier();

  // One place each: nil when empty, the record's text when it opens, else "eeeeeeeeee".
  std::optional<std::string> getDVCIDFromOldNSUserDefaults();
  std::optional<std::string> getDVCIDFromOldUIPasteboard();
  std::optional<std::string> getDVCIDFromOldKeyChain();
  // The record's text, or 24 "d" when the packed value does not open.
  std::string NSData2Str(const ns::Data& packed);

  // The process cache (tests start each case as a new process would).
  static void resetCacheForTesting();
  // Replaces the making of new records (tests use it to make generation fail); an empty
  // function restores the real one.
  static void setRecordMakerForTesting(std::function<ns::Data()> maker);

 private:
  std::optional<ns::Data> packedFromDefaults();
  std::optional<ns::Data> packedFromStore();
  std::optional<ns::Data> packedFromPasteboard();
  std::optional<std::string> textOfPlace(const std::optional<ns::Data>& packed);

  std::shared_ptr<dev::Pasteboard> mUIPasteBoard;
  std::shared_ptr<DVCIDPersistentConf> mDevicePersistentConfig;
  std::unique_ptr<DVCIDHelper> mDvcidHelper;
};
