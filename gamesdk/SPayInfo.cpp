/*
 * Turns a payment dictionary into typed fields and back again. The constructor lets SRoleInfo take
 * the dictionary first, then reads the product keys from origin(), since params has been moved
 * from by then. getPropertys() goes the other way, role fields first, and writes the numbers as
 * text: a productCount of 2 becomes "2".
 */
#include "gamesdk/SPayInfo.h"

#include "platform/foundation/Describe.h"

SPayInfo::SPayInfo(ns::Value params) : SRoleInfo(std::move(params)) {
  const ns::Value& p = origin();
  productId = stringFor(p, "productId");
  productName = stringFor(p, "productName");
  productDesc = stringFor(p, "productDesc");
  productPrice = floatFor(p, "productPrice");
  productCount = unsignedFor(p, "productCount");
  productType = unsignedFor(p, "productType");
  coinRate = unsignedFor(p, "coinRate");
  coinName = stringFor(p, "coinName");
  extendInfo = stringFor(p, "extendInfo");
  const ns::Dictionary* d = p.asDictionary();
  // find() tells an absent key from a present one, so only a missing key, or params that are no
  // dictionary, gives "0".
  const ns::Value* type = d ? d->find("orderType") : nullptr;
  orderType = type ? ns::describe(*type) : std::string("0");
}

ns::Value SPayInfo::getPropertys() const {
  ns::Dictionary d;
  addRoleProperties(d);
  putText(d, "productId", productId);
  putText(d, "productName", productName);
  putText(d, "productDesc", productDesc);
  d.setObject("productPrice", floatText(productPrice));
  d.setObject("productCount", std::to_string(productCount));
  d.setObject("productType", std::to_string(productType));
  d.setObject("coinRate", std::to_string(coinRate));
  putText(d, "coinName", coinName);
  putText(d, "extendInfo", extendInfo);
  putText(d, "orderType", orderType);
  return d;
}
