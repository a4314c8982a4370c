/*
 * Reads the app description's fields once, at construction, from the dictionary kept by the base
 * class.
 */
#include "gamesdk/SAppInfo.h"

SAppInfo::SAppInfo(ns::Value params) : SEntityBase(std::move(params)) {
  const ns::Value& p = origin();
  const ns::Dictionary* d = p.asDictionary();
  name_ = stringFor(p, "name");
  shortName_ = stringFor(p, "shortName");
  direction_ = p.objectForKey("direction").integerValue() == 0 ? 0 : 1;
  // Presence is tested first because 0 is itself a valid language and must differ from absent.
  language_ = d && d->contains("language") ? p.objectForKey("language").integerValue() : -1;
  marketingArea_ = d && d->contains("marketingArea") ? unsignedFor(p, "marketingArea") : 0;
}

std::shared_ptr<SEntityBase> SAppInfo::copy() const { return std::make_shared<SAppInfo>(origin()); }
