// The device's keychain of generic passwords: items keyed by class, account, service and access
// group, carrying a label, a description, a generic attribute, an accessibility class (recorded,
// not enforced) and the secret bytes. Add, copy-matching, update and delete answer the platform's
// status codes. Items persist in one file (mode 0600) in the device home, so they outlive a
// reinstall of the app. Not for certificates or keys, and not encrypted at rest.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Data.h"

namespace sec {

using OSStatus = std::int32_t;

inline constexpr OSStatus errSecSuccess = 0;
inline constexpr OSStatus errSecUnimplemented = -4;
inline constexpr OSStatus errSecIO = -36;
inline constexpr OSStatus errSecParam = -50;
inline constexpr OSStatus errSecAllocate = -108;
inline constexpr OSStatus errSecNotAvailable = -25291;
inline constexpr OSStatus errSecAuthFailed = -25293;
inline constexpr OSStatus errSecDuplicateItem = -25299;
inline constexpr OSStatus errSecItemNotFound = -25300;
inline constexpr OSStatus errSecInteractionNotAllowed = -25308;
inline constexpr OSStatus errSecDecode = -26275;

enum class ItemClass { genericPassword };

enum class Accessibility {
  whenUnlocked,  // the default when an item is added without one
  afterFirstUnlock,
  always,
  whenPasscodeSetThisDeviceOnly,
  whenUnlockedThisDeviceOnly,
  afterFirstUnlockThisDeviceOnly,
  alwaysThisDeviceOnly,
};

enum class MatchLimit { one, all };

// The service attribute is normally text, but bytes may be stored in it too. Matching compares
// the bytes; copy-matching gives back the kind that was stored.
using ServiceValue = std::variant<std::string, ns::Data>;

// An item's attributes: what add stores, what update changes, what copy-matching returns.
// Unset fields are left out (add), left alone (update) or were not asked for (copy-matching).
struct KeychainAttributes {
  std::optional<ItemClass> itemClass;
  std::optional<ServiceValue> service;
  std::optional<std::string> account;
  std::optional<std::string> accessGroup;
  std::optional<ns::Data> generic;
  std::optional<std::string> label;
  std::optional<std::string> description;
  std::optional<Accessibility> accessible;
  std::optional<ns::Data> valueData;
};

// Which items an operation works on: every set field must equal the item's (an unset service or
// account on an item counts as empty). The class is required. Without an access group the query
// sees the groups of this keychain's app (all items when it has none configured).
struct KeychainQuery {
  std::optional<ItemClass> itemClass;
  std::optional<ServiceValue> service;
  std::optional<std::string> account;
  std::optional<std::string> accessGroup;
  std::optional<ns::Data> generic;
  std::optional<std::string> label;
  std::optional<std::string> description;

  // For copy-matching only.
  bool returnData = false;
  bool returnAttributes = false;
  MatchLimit matchLimit = MatchLimit::one;
};

enum class KeychainOperation { read, write };

class Keychain {
 public:
  // A keychain kept in `filePath`; `defaultAccessGroup` is the group of items added without one.
  explicit Keychain(std::string filePath, std::string defaultAccessGroup = {});
  ~Keychain();
  Keychain(const Keychain&) = delete;
  Keychain& operator=(const Keychain&) = delete;

  // The process-wide keychain. Its file is "keychain.json" in the current device home's keychain
  // folder (following the device home when it changes) unless `setUpShared` chose one.
  static Keychain& shared();
  // An empty path goes back to following the device home.
  static void setUpShared(std::string filePath, std::string defaultAccessGroup = {});

  // The app's groups: the default group (for adds) and any shared groups it may also read.
  void setDefaultAccessGroup(std::string group);
  void setSharedAccessGroups(std::vector<std::string> groups);
  std::string defaultAccessGroup() const;

  // Adds an item; errSecDuplicateItem when one with the same class, account, service and access
  // group exists; errSecParam without a class.
  OSStatus add(const KeychainAttributes& attributes);
  // The first matching item (in the order added), or all of them, as asked; each result holds
  // the attributes and/or the value data the query asked for. errSecItemNotFound when none.
  OSStatus copyMatching(const KeychainQuery& query,
                        std::vector<KeychainAttributes>* results = nullptr);
  // Changes every matching item; errSecItemNotFound when none, errSecDuplicateItem (and no
  // change at all) when a changed item would collide with another; the class cannot be changed.
  OSStatus update(const KeychainQuery& query, const KeychainAttributes& changes);
  // Deletes every matching item; errSecItemNotFound when none.
  OSStatus remove(const KeychainQuery& query);
  // Deletes every matching item and adds `attributes` in one write of the file, so a process
  // killed midway leaves the old items or the new one, never neither. errSecDuplicateItem (and
  // no change) when the new item collides with an item the query leaves.
  OSStatus replace(const KeychainQuery& query, const KeychainAttributes& attributes);

  // Makes every later operation of the kind fail with `status` (errSecSuccess switches it off),
  // for tests of callers' failure paths. Nothing is read or written while it fails.
  void setFailureForTesting(KeychainOperation operation, OSStatus status);

  // The file this keychain reads and writes now.
  std::string filePath() const;

 private:
  struct State;
  Keychain();  // the shared keychain, following the device home

  std::unique_ptr<State> state_;
};

}  // namespace sec
