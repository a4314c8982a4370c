/*
 * Turns an update offer into a dictionary for callers and duplicates it by copying every field.
 */
#include "gamesdk/SAppUpdateInfo.h"

ns::Value SAppUpdateInfo::getPropertys() const {
  ns::Dictionary d;
  putText(d, "versionCode", versionCode);
  putText(d, "versionName", versionName);
  putText(d, "content", content);
  putText(d, "url", url);
  d.setObject("isForce", isForce ? "1" : "0");
  return d;
}

std::shared_ptr<SEntityBase> SAppUpdateInfo::copy() const {
  return std::make_shared<SAppUpdateInfo>(*this);
}
