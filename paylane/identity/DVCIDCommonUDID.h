// The identifier shared by every app of the device that runs this code. Each app keeps a local
// dictionary in its user defaults ("DVCID") and publishes it in one of 100 named pasteboards
// ("com.DVCID.0" to "com.DVCID.99"); an app without a local identifier adopts the one most slots
// carry, and asks the engine (DVCIDMain) only when no slot carries one. Only texts of the
// identifier's form whose record verifies are counted or adopted; anything else in a slot or in
// the local dictionary counts as absent. Not the engine's own stores: see DVCIDMain.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace dev {
class Pasteboard;
}

class DVCIDCommonUDID {
 public:
  static constexpr const char* kErrorDomain = "com.DVCID";
  static constexpr const char* kDefaultsKey = "DVCID";
  static constexpr const char* kIdentifierKey = "DVCID";
  static constexpr const char* kAppUidKey = "DVCID_appUID";
  static constexpr const char* kCreatedKey = "DVCID_createdTS";
  static constexpr const char* kSlotKey = "DVCID_slot";
  static constexpr const char* kOptOutKey = "DVCID_optOutTS";
  static constexpr const char* kSlotPrefix = "com.DVCID.";
  static constexpr const char* kSlotType = "com.DVCID";
  static constexpr int kSlotCount = 100;

  static std::optional<std::string> value();
  // The shared identifier; *error (when given) tells how it was found (code 0) or that this app
  // opted out (code 1, and the answer is 40 "0"). nil when no identifier could be made. Throws
  // when a new local dictionary would have to hold a missing identifier.
  static std::optional<std::string> valueWithError(ns::ErrorPtr* error);

  // Forgets the identifier everywhere: the cache, the local dictionary, every slot of the device
  // and the engine's stored copy.
  static void reset();
  static void setOptOut(bool optOut);
  // The top-level user default "DVCID_appUID", else a fresh UUID text (not stored).
  static std::string appUid();

  // A slot's dictionary; empty when the slot is missing, unreadable or not a dictionary.
  static ns::Dictionary _getDictFromPasteboard(const std::shared_ptr<dev::Pasteboard>& pasteboard);
  static void _setDict(const ns::Dictionary& dict,
                       const std::shared_ptr<dev::Pasteboard>& pasteboard);
  static std::optional<std::string> getDVCIDFromNSUserDefaults();
  // The vote over the slots alone.
  static std::optional<std::string> getDVCIDFromUIPasteboard();
  // 40 lower-case hex characters: MD5 of a fresh UUID text, then a random 32-bit value.
  static std::string _generateFreshCommonUDID();

  // YES for a string of the identifier's form whose record verifies.
  static bool isIdentifier(const ns::Value& value);

  static void resetCacheForTesting();
};
