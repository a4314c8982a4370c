/*
 * Stores archived values in the keychain, one item per key. Every operation finds its item through
 * the same class, service and account, so a value saved under a key is the one load and
 * deleteKeyData reach.
 */
#include "platformsdk/uikit/TQKeyChain.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/Log.h"

namespace {
// Leaves out the accessibility attribute, so an item is matched by identity alone, however it was
// stored.
sec::KeychainQuery queryFor(const std::string& key) {
  sec::KeychainQuery q;
  q.itemClass = sec::ItemClass::genericPassword;
  q.service = sec::ServiceValue(key);
  q.account = key;
  return q;
}
}  // namespace

sec::KeychainAttributes TQKeyChain::getKeychainQuery(const std::string& key) {
  sec::KeychainAttributes a;
  a.itemClass = sec::ItemClass::genericPassword;
  a.service = sec::ServiceValue(key);
  a.account = key;
  a.accessible = sec::Accessibility::afterFirstUnlock;
  return a;
}

void TQKeyChain::save(const std::string& key, const ns::Value& data) {
  auto& keychain = sec::Keychain::shared();
  auto attributes = getKeychainQuery(key);
  auto archive = ns::KeyedArchiver::archivedDataWithRootObject(data);
  // An unarchivable value stores nothing rather than an item without data.
  if (!archive) {
    (void)keychain.remove(queryFor(key));
    return;
  }
  attributes.valueData = *archive;
  // The old item goes and the new one comes in one write: a kill between never loses both.
  (void)keychain.replace(queryFor(key), attributes);
}

ns::Value TQKeyChain::load(const std::string& key) {
  auto query = queryFor(key);
  query.returnData = true;
  query.matchLimit = sec::MatchLimit::one;
  std::vector<sec::KeychainAttributes> results;
  // A failed lookup, an empty result and an item without data all end as nil; callers can't tell
  // them apart. Data that fails to unarchive is nil too, but is logged.
  if (sec::Keychain::shared().copyMatching(query, &results) != sec::errSecSuccess ||
      results.empty() || !results.front().valueData)
    return ns::Value();
  ns::Value value = ns::KeyedUnarchiver::unarchiveObjectWithData(*results.front().valueData);
  if (value.isNil()) {
    ns::log(ns::format("Unarchive of %@ failed: %@", key,
                       "the data is not an archive this system wrote"));
  }
  return value;
}

void TQKeyChain::deleteKeyData(const std::string& key) {
  (void)sec::Keychain::shared().remove(queryFor(key));
}
