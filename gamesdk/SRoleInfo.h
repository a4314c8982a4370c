// The game's role as the page reports it (id, name, level, zone, balance...), read from the
// page's dictionary and written back as texts for the server and the callbacks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gamesdk/SEntityBase.h"

class SRoleInfo : public SEntityBase {
 public:
  SRoleInfo() = default;
  // initWithParams: reads the role keys of the dictionary.
  explicit SRoleInfo(ns::Value params);
  std::string className() const override { return "SRoleInfo"; }

  std::optional<std::string> roleId;
  std::optional<std::string> roleName;
  std::uint64_t roleLevel = 0;
  std::int32_t roleVipLevel = 0;
  std::optional<std::string> zoneId;
  std::optional<std::string> zoneName;
  float balance = 0;
  std::optional<std::string> partyName;
  std::optional<std::string> fightValue;
  // YES only when "isNewRole" is present with the integer value 1.
  bool isNewRole = false;

  ns::Value getPropertys() const override;

 protected:
  void addRoleProperties(ns::Dictionary& d) const;
};

using SRoleInfoPtr = std::shared_ptr<SRoleInfo>;
