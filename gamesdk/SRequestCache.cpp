#include "gamesdk/SRequestCache.h"

std::shared_ptr<SRequestCache> SRequestCache::requestWithIdentifier(const std::string& identifier,
                                                                    const SRequest& request) {
  auto record = std::make_shared<SRequestCache>();
  record->setMethod(request.method());
  record->setUrl(request.url());
  record->setParams(request.params());
  record->identifier_ = identifier;
  return record;
}

std::shared_ptr<SRequestCache> SRequestCache::requestWithDictionary(const ns::Value& stored) {
  if (!stored.isDictionary()) return nullptr;
  const ns::Value& id = stored["reqId"];
  const ns::Value& url = stored["url"];
  const ns::Value& params = stored["params"];
  const ns::Value& mode = stored["httpMode"];
  const ns::Value& count = stored["retryCount"];
  if (!id.isString() || !url.isString() || !params.isDictionary() || !mode.isNumber() ||
      !count.isNumber())
    return nullptr;
  auto record = std::make_shared<SRequestCache>();
  record->identifier_ = *id.asString();
  record->setUrl(*url.asString());
  record->setParams(*params.asDictionary());
  record->setMethod(mode.unsignedIntegerValue() == POST ? POST : GET);
  record->retryTimes_ = count.unsignedIntegerValue();
  return record;
}

ns::Value SRequestCache::dictionaryValue() const {
  return ns::Dictionary{{"reqId", identifier_},
                        {"url", url()},
                        {"params", params()},
                        {"httpMode", ns::Value(static_cast<unsigned long>(method()))},
                        {"retryCount", ns::Value(static_cast<unsigned long>(retryTimes_))}};
}
