/*
 * Reads, writes and deletes generic-password items through a query object whose optional fields
 * become the keychain search. Each static helper fills a fresh PlnSecXKCStoreQuery, runs one
 * operation on it and returns the outcome, so nothing is carried from one call to the next. save,
 * fetch and deleteItem check the fields they need before they touch the shared keychain. A failing
 * status goes through report, which turns it into an ns::Error for callers that passed a slot.
 */
#include "paylane/security/PlnSecXKCStore.h"

#include "platform/foundation/Bundle.h"

namespace {

// The slot is written on failure only; after a success it still holds whatever the caller had in
// it, so go by the return value and not by the slot.
void report(PlnSecXError* slot, long code) {
  if (slot) *slot = PlnSecXKCStoreQuery::errorWithCode(code);
}

// These names are both the lookup keys of the "KCStore" string table and the text used without a
// main bundle, so renaming one detaches it from its translation.
const char* keyForCode(long code) {
  switch (code) {
    case sec::errSecUnimplemented: return "errSecUnimplemented";
    case sec::errSecParam: return "errSecParam";
    case sec::errSecAllocate: return "errSecAllocate";
    case kPlnSecXKCStoreErrorBadArguments: return "KCStoreErrorBadArguments";
    case sec::errSecNotAvailable: return "errSecNotAvailable";
    case sec::errSecAuthFailed: return "errSecAuthFailed";
    case sec::errSecDuplicateItem: return "errSecDuplicateItem";
    case sec::errSecItemNotFound: return "errSecItemNotFound";
    case sec::errSecInteractionNotAllowed: return "errSecInteractionNotAllowed";
    case sec::errSecDecode: return "errSecDecode";
    default: return "errSecDefault";
  }
}

}  // namespace

// An empty string leaves a present but empty buffer, which save accepts; only nullopt clears the
// buffer and makes save fail with bad arguments.
void PlnSecXKCStoreQuery::setPassword(const std::optional<std::string>& password) {
  if (password) {
    passwordData = ns::Data(password->begin(), password->end());
  } else {
    passwordData.reset();
  }
}

std::optional<std::string> PlnSecXKCStoreQuery::password() const {
  if (!passwordData || passwordData->empty()) return std::nullopt;
  return std::string(passwordData->begin(), passwordData->end());
}

// Fields left unset do not narrow the search. The label is not part of it, so saving again with
// another label still targets the same service and account.
sec::KeychainQuery PlnSecXKCStoreQuery::query() const {
  sec::KeychainQuery q;
  q.itemClass = sec::ItemClass::genericPassword;
  if (service) q.service = *service;
  if (account) q.account = *account;
  if (accessGroup) q.accessGroup = *accessGroup;
  return q;
}

bool PlnSecXKCStoreQuery::save(PlnSecXError* error) {
  if (!service || !account || !passwordData) {
    report(error, kPlnSecXKCStoreErrorBadArguments);
    return false;
  }
  auto& keychain = sec::Keychain::shared();
  // The old item goes in the same write that adds the new one: removing it first, a process
  // killed in between would lose the stored value.
  sec::KeychainAttributes item;
  item.itemClass = sec::ItemClass::genericPassword;
  item.service = *service;
  item.account = *account;
  if (accessGroup) item.accessGroup = *accessGroup;
  if (label) item.label = *label;
  item.valueData = *passwordData;
  // After the first unlock since boot the item stays readable even when the screen locks again,
  // and it does not move to another device.
  item.accessible = sec::Accessibility::afterFirstUnlockThisDeviceOnly;
  const sec::OSStatus status = keychain.replace(query(), item);
  if (status == sec::errSecSuccess) return true;
  report(error, status);
  return false;
}

bool PlnSecXKCStoreQuery::deleteItem(PlnSecXError* error) {
  if (!service || !account) {
    report(error, kPlnSecXKCStoreErrorBadArguments);
    return false;
  }
  const sec::OSStatus status = sec::Keychain::shared().remove(query());
  if (status == sec::errSecSuccess) return true;
  report(error, status);
  return false;
}

bool PlnSecXKCStoreQuery::fetch(PlnSecXError* error) {
  // Cleared before any check because passwordForService ignores the result of fetch and returns
  // password(): an old value left here would pass for the one asked for.
  passwordData.reset();
  if (!service || !account) {
    report(error, kPlnSecXKCStoreErrorBadArguments);
    return false;
  }
  sec::KeychainQuery q = query();
  q.returnData = true;
  q.matchLimit = sec::MatchLimit::one;
  std::vector<sec::KeychainAttributes> found;
  const sec::OSStatus status = sec::Keychain::shared().copyMatching(q, &found);
  if (status != sec::errSecSuccess || found.empty()) {
    // Success with no item becomes errSecItemNotFound, since errorWithCode gives null for 0 and
    // the caller would see a failure without an error.
    report(error, status == sec::errSecSuccess ? sec::errSecItemNotFound : status);
    return false;
  }
  passwordData = found.front().valueData.value_or(ns::Data{});
  return true;
}

std::optional<std::vector<sec::KeychainAttributes>> PlnSecXKCStoreQuery::fetchAll(
    PlnSecXError* error) {
  // No field is required here: accountsForService sets the service alone and so matches all its
  // accounts. Only attributes are requested, not the stored data.
  sec::KeychainQuery q = query();
  q.returnAttributes = true;
  q.matchLimit = sec::MatchLimit::all;
  std::vector<sec::KeychainAttributes> found;
  const sec::OSStatus status = sec::Keychain::shared().copyMatching(q, &found);
  if (status != sec::errSecSuccess) {
    report(error, status);
    return std::nullopt;
  }
  return found;
}

PlnSecXError PlnSecXKCStoreQuery::errorWithCode(long code) {
  if (code == 0) return nullptr;
  const std::string description =
      ns::Bundle::mainBundle() ? ns::Bundle::mainBundle()->localizedStringForKey(keyForCode(code), "", "KCStore") : std::string(keyForCode(code));
  return ns::Error::errorWithDomain(kPlnSecXKCStoreErrorDomain, code,
                                    ns::Dictionary{{ns::LocalizedDescriptionKey, description}});
}

std::optional<std::string> PlnSecXKCStore::passwordForService(const std::string& service,
                                                              const std::string& account,
                                                              PlnSecXError* error) {
  PlnSecXKCStoreQuery q;
  q.service = service;
  q.account = account;
  q.fetch(error);
  return q.password();
}

bool PlnSecXKCStore::setPassword(const std::string& password, const std::string& service,
                                 const std::string& account, PlnSecXError* error) {
  PlnSecXKCStoreQuery q;
  q.service = service;
  q.account = account;
  q.setPassword(password);
  return q.save(error);
}

bool PlnSecXKCStore::deletePasswordForService(const std::string& service,
                                              const std::string& account, PlnSecXError* error) {
  PlnSecXKCStoreQuery q;
  q.service = service;
  q.account = account;
  return q.deleteItem(error);
}

std::optional<std::vector<sec::KeychainAttributes>> PlnSecXKCStore::accountsForService(
    const std::string& service, PlnSecXError* error) {
  PlnSecXKCStoreQuery q;
  q.service = service;
  return q.fetchAll(error);
}
