#include "gamesdk/SRoleInfo.h"

SRoleInfo::SRoleInfo(ns::Value params) : SEntityBase(std::move(params)) {
  const ns::Value& p = origin();
  roleId = stringFor(p, "roleId");
  roleName = stringFor(p, "roleName");
  roleLevel = unsignedFor(p, "roleLevel");
  roleVipLevel = p.objectForKey("roleVipLevel").intValue();
  zoneId = stringFor(p, "zoneId");
  zoneName = stringFor(p, "zoneName");
  balance = floatFor(p, "balance");
  partyName = stringFor(p, "partyName");
  fightValue = stringFor(p, "fightValue");
  if (const ns::Value* isNew = p.asDictionary() ? p.asDictionary()->find("isNewRole") : nullptr)
    isNewRole = isNew->integerValue() == 1;
}

void SRoleInfo::addRoleProperties(ns::Dictionary& d) const {
  putText(d, "roleId", roleId);
  putText(d, "roleName", roleName);
  d.setObject("roleLevel", std::to_string(roleLevel));
  d.setObject("roleVipLevel", std::to_string(roleVipLevel));
  putText(d, "zoneId", zoneId);
  putText(d, "zoneName", zoneName);
  d.setObject("balance", floatText(balance));
  d.setObject("isNewRole", isNewRole ? "1" : "0");
  putText(d, "partyName", partyName);
  putText(d, "fightValue", fightValue);
}

ns::Value SRoleInfo::getPropertys() const {
  ns::Dictionary d;
  addRoleProperties(d);
  return d;
}
