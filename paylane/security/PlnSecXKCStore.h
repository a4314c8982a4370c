// Generic-password keychain access of the security SDK: a query object and class-level password
// helpers, with errors in the "com.paylane.plnsecx.kcstore" domain. Not for other item classes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/security/Keychain.h"

using PlnSecXError = std::shared_ptr<ns::Error>;

inline constexpr const char* kPlnSecXKCStoreErrorDomain = "com.paylane.plnsecx.kcstore";
// Shares the code space of the keychain statuses: keyForCode handles both in one switch, so this
// value must differ from each status listed there.
inline constexpr long kPlnSecXKCStoreErrorBadArguments = -1001;

// The same fields describe both the search and the item to write. save needs service, account and
// passwordData, fetch and deleteItem need service and account, and fetchAll needs none.
class PlnSecXKCStoreQuery {
 public:
  std::optional<std::string> service;
  std::optional<std::string> account;
  std::optional<std::string> label;
  std::optional<std::string> accessGroup;
  // Input of save and output of fetch, so a fetch on the same object discards a password that was
  // set but not yet saved.
  std::optional<ns::Data> passwordData;

  void setPassword(const std::optional<std::string>& password);
  std::optional<std::string> password() const;

  sec::KeychainQuery query() const;
  bool save(PlnSecXError* error);
  bool deleteItem(PlnSecXError* error);
  bool fetch(PlnSecXError* error);
  std::optional<std::vector<sec::KeychainAttributes>> fetchAll(PlnSecXError* error);

  // Nothing for code 0.
  static PlnSecXError errorWithCode(long code);
};

class PlnSecXKCStore {
 public:
  // nullopt can mean a missing item, a failed read or an item with empty data; the last one leaves
  // the error slot untouched.
  static std::optional<std::string> passwordForService(const std::string& service,
                                                       const std::string& account,
                                                       PlnSecXError* error = nullptr);
  static bool setPassword(const std::string& password, const std::string& service,
                          const std::string& account, PlnSecXError* error = nullptr);
  static bool deletePasswordForService(const std::string& service, const std::string& account,
                                       PlnSecXError* error = nullptr);
  static std::optional<std::vector<sec::KeychainAttributes>> accountsForService(
      const std::string& service, PlnSecXError* error = nullptr);
};
