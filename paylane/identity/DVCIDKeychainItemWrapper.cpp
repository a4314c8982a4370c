/*
 * Mirrors one keychain item in memory and writes it through on change. Construction fetches the
 * attributes first and the value data in a second query; later reads come from memory. A change
 * goes into the attribute set, which is then written as a whole, by update or by add. The query
 * built at construction is copied with adjusted return flags for later calls, so it must keep
 * naming the same item.
 */
#include "paylane/identity/DVCIDKeychainItemWrapper.h"

#include <vector>

namespace {

std::optional<std::string> textOf(const ns::Value& value) {
  if (const auto* s = value.asString()) return *s;
  return std::nullopt;
}

}  // namespace

DVCIDKeychainItemWrapper::DVCIDKeychainItemWrapper(const std::string& identifier,
                                                   const std::optional<std::string>& accessGroup) {
  genericPasswordQuery.itemClass = sec::ItemClass::genericPassword;
  genericPasswordQuery.generic = ns::dataFromString(identifier);
  if (accessGroup) genericPasswordQuery.accessGroup = *accessGroup;
  genericPasswordQuery.matchLimit = sec::MatchLimit::one;
  genericPasswordQuery.returnAttributes = true;

  auto& keychain = sec::Keychain::shared();
  std::vector<sec::KeychainAttributes> found;
  // Any failure, not just a missing item, leads to the preparation of a new one.
  if (keychain.copyMatching(genericPasswordQuery, &found) != sec::errSecSuccess || found.empty()) {
    // loaded_ is still false here, so this only fills in empty fields and deletes nothing.
    resetKeychainItem();
    // A new item must carry the generic attribute, or later queries by identifier would not find
    // it.
    keychainItemData.generic = genericPasswordQuery.generic;
    if (accessGroup) keychainItemData.accessGroup = *accessGroup;
    return;
  }
  keychainItemData = found.front();
  // The class selects an item and is not one of its changeable attributes; writeToKeychain sets it
  // again for an add.
  keychainItemData.itemClass.reset();
  sec::KeychainQuery dataQuery = genericPasswordQuery;
  dataQuery.returnAttributes = false;
  dataQuery.returnData = true;
  std::vector<sec::KeychainAttributes> data;
  // If this second read fails, the item still counts as loaded.
  if (keychain.copyMatching(dataQuery, &data) == sec::errSecSuccess && !data.empty()) {
    keychainItemData.valueData = data.front().valueData.value_or(ns::Data{});
  }
  loaded_ = true;
}

ns::Value DVCIDKeychainItemWrapper::objectForKey(Attribute key) const {
  const auto& a = keychainItemData;
  switch (key) {
    case Attribute::account:
      return a.account ? ns::Value(*a.account) : ns::Value();
    case Attribute::service:
      if (!a.service) return {};
      // The variant's type decides what comes back, so a service stored as bytes is returned as
      // bytes.
      if (const auto* s = std::get_if<std::string>(&*a.service)) return ns::Value(*s);
      return ns::Value(std::get<ns::Data>(*a.service));
    case Attribute::generic:
      return a.generic ? ns::Value(*a.generic) : ns::Value();
    case Attribute::label:
      return a.label ? ns::Value(*a.label) : ns::Value();
    case Attribute::description:
      return a.description ? ns::Value(*a.description) : ns::Value();
    case Attribute::accessGroup:
      return a.accessGroup ? ns::Value(*a.accessGroup) : ns::Value();
    case Attribute::valueData:
      // setObject does the reverse conversion, so its comparison with the current value is text
      // against text.
      return a.valueData ? ns::Value(ns::stringFromData(*a.valueData)) : ns::Value();
  }
  return {};
}

// For account, label, description and access group, a value that is not text clears the attribute;
// service, generic and value data keep their old content. The item is written in either case.
void DVCIDKeychainItemWrapper::setObject(const ns::Value& value, Attribute key) {
  // Skipping equal values saves a keychain write. It also means nil cannot be used to clear an
  // attribute.
  if (value.isNil() || value.isEqual(objectForKey(key))) return;
  auto& a = keychainItemData;
  switch (key) {
    case Attribute::account:
      a.account = textOf(value);
      break;
    case Attribute::service:
      if (const auto* d = value.asData())
        a.service = *d;
      else if (const auto* s = value.asString())
        a.service = *s;
      break;
    case Attribute::generic:
      if (const auto* d = value.asData()) a.generic = *d;
      break;
    case Attribute::label:
      a.label = textOf(value);
      break;
    case Attribute::description:
      a.description = textOf(value);
      break;
    case Attribute::accessGroup:
      a.accessGroup = textOf(value);
      break;
    case Attribute::valueData:
      if (const auto s = textOf(value)) a.valueData = ns::dataFromString(*s);
      break;
  }
  writeToKeychain();
}

void DVCIDKeychainItemWrapper::resetKeychainItem() {
  if (loaded_) {
    sec::KeychainQuery query = genericPasswordQuery;
    query.returnAttributes = false;
    sec::Keychain::shared().remove(query);
    loaded_ = false;
  }
  // Generic, service and access group stay, so a later write creates an item that the same query
  // finds.
  keychainItemData.account = "";
  keychainItemData.label = "";
  keychainItemData.description = "";
  keychainItemData.valueData = ns::Data{};
}

bool DVCIDKeychainItemWrapper::writeToKeychain() {
  auto& keychain = sec::Keychain::shared();
  sec::KeychainQuery query = genericPasswordQuery;
  query.returnAttributes = false;
  sec::OSStatus status;
  // Asks the keychain and not loaded_, since the item may have come or gone since it was loaded.
  if (keychain.copyMatching(query) == sec::errSecSuccess) {
    sec::KeychainAttributes changes = keychainItemData;
    changes.itemClass.reset();
    status = keychain.update(query, changes);
  } else {
    sec::KeychainAttributes item = keychainItemData;
    item.itemClass = sec::ItemClass::genericPassword;
    status = keychain.add(item);
  }
  // A refused write leaves loaded_ as it was.
  if (status == sec::errSecSuccess) loaded_ = true;
  return status == sec::errSecSuccess;
}
