// The game SDK server's answer to an order request: the envelope plus the order number, the
// server's zone, the free-payment state and the payment channel's fields (code, product, web
// payment address and whether to open it in the browser). Immutable once read.
#pragma once

#include <optional>
#include <string>

#include "gamesdk/SHttpEntityBase.h"
#include "gamesdk/SPayInfo.h"

class SPayOrder : public SHttpEntityBase {
 public:
  // initWithResponse:
  explicit SPayOrder(const ns::Value& response);
  std::string className() const override { return "SPayOrder"; }

  // The empty text when the answer has none.
  const std::string& title() const { return title_; }
  const std::optional<std::string>& orderId() const { return orderId_; }
  const std::optional<std::string>& customServerId() const { return customServerId_; }
  bool isFreePay() const { return isFreePay_; }
  const std::string& freePayCount() const { return freePayCount_; }
  const ns::Value& jsonSDK() const { return jsonSDK_; }
  const std::optional<std::string>& payCode() const { return payCode_; }
  const std::optional<std::string>& productId() const { return productId_; }
  const std::optional<std::string>& wpu() const { return wpu_; }
  const std::optional<std::string>& uow() const { return uow_; }

  std::shared_ptr<SHttpEntityBase> copy() const override;

  // The game's payment the order was asked for (not part of the answer): the checkout takes its
  // price and texts from it, since the game may ask for another payment before this answer.
  const SPayInfoPtr& payInfo() const { return payInfo_; }
  void setPayInfo(SPayInfoPtr payInfo) { payInfo_ = std::move(payInfo); }

 private:
  std::string title_;
  std::optional<std::string> orderId_;
  std::optional<std::string> customServerId_;
  bool isFreePay_ = false;
  std::string freePayCount_ = "0";
  ns::Value jsonSDK_;
  std::optional<std::string> payCode_;
  std::optional<std::string> productId_;
  std::optional<std::string> wpu_;
  std::optional<std::string> uow_;
  SPayInfoPtr payInfo_;
};

using SPayOrderPtr = std::shared_ptr<SPayOrder>;
