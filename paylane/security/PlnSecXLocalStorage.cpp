/*
 * Stores strings in the keychain through PlnSecXKCStore, using the key as the account, and
 * separately finds the Documents folder and reads whole files. No state is kept here: an item is
 * found again only with the same key and the same service, either the default one or the one
 * passed in.
 */
#include "paylane/security/PlnSecXLocalStorage.h"

#include <fstream>
#include <sstream>

#include "platform/foundation/AppHome.h"

std::optional<std::string> PlnSecXLocalStorage::loadStringFromKeychain(const std::string& key,
                                                                       PlnSecXError* error) {
  return PlnSecXKCStore::passwordForService(kASSKeychainService, key, error);
}

std::optional<std::string> PlnSecXLocalStorage::loadStringFromKeychain(const std::string& key,
                                                                       const std::string& service) {
  return PlnSecXKCStore::passwordForService(service, key);
}

std::int64_t PlnSecXLocalStorage::saveStringToKeychain(const std::string& key,
                                                       const std::optional<std::string>& value) {
  // An empty value does not erase what is stored under the key; that takes deleteItemFromKeychain.
  // A result of 0 therefore means nothing to store or a failed write.
  if (!value || value->empty()) return 0;
  // The length is in bytes, not characters: a two-character Chinese text in UTF-8 gives 6.
  return PlnSecXKCStore::setPassword(*value, kASSKeychainService, key)
             ? static_cast<std::int64_t>(value->size())
             : 0;
}

bool PlnSecXLocalStorage::saveStringToKeychain(const std::string& key,
                                               const std::optional<std::string>& value,
                                               PlnSecXError* error) {
  // Returns without writing to the error slot, so false does not always come with an error.
  if (!value || value->empty()) return false;
  return PlnSecXKCStore::setPassword(*value, kASSKeychainService, key, error);
}

bool PlnSecXLocalStorage::deleteItemFromKeychain(const std::string& key, PlnSecXError* error) {
  return PlnSecXKCStore::deletePasswordForService(kASSKeychainService, key, error);
}

bool PlnSecXLocalStorage::deleteItemFromKeychain(const std::string& key,
                                                 const std::string& service) {
  return PlnSecXKCStore::deletePasswordForService(service, key);
}

std::optional<std::string> PlnSecXFileOp::getDocumentsPath() {
  auto home = ns::AppHome::current();
  if (!home) return std::nullopt;
  return home->documents();
}

std::optional<std::string> PlnSecXFileOp::readFileAtPath(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}
