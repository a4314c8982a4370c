// A payment request from the game: the role fields plus the product, its price and count, the
// coin and the order type. Read from the page's dictionary; checked by the order flow, not here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "gamesdk/SRoleInfo.h"

class SPayInfo : public SRoleInfo {
 public:
  SPayInfo() = default;
  // initWithParams: the role keys, then the product keys of the same dictionary.
  explicit SPayInfo(ns::Value params);
  std::string className() const override { return "SPayInfo"; }

  std::optional<std::string> productId;
  std::optional<std::string> productName;
  std::optional<std::string> productDesc;
  float productPrice = 0;
  std::uint64_t productCount = 0;
  std::uint64_t productType = 0;
  std::uint64_t coinRate = 0;
  std::optional<std::string> coinName;
  std::optional<std::string> extendInfo;
  // The "%@" text of the "orderType" value, "0" when the key is absent.
  std::optional<std::string> orderType = std::string("0");

  ns::Value getPropertys() const override;
};

using SPayInfoPtr = std::shared_ptr<SPayInfo>;
