/*
 * Reads an order answer in stages, each return leaving the later fields at their defaults: the
 * title from any answer, the order fields with code 0 and a "data" dictionary, the channel fields
 * with an "sdk" dictionary inside that.
 */
#include "gamesdk/SPayOrder.h"

#include "platform/foundation/Describe.h"

SPayOrder::SPayOrder(const ns::Value& response) : SHttpEntityBase(response) {
  title_ = textOf(this->response()["title"]).value_or("");
  const ns::Value& data = jsonData();
  if (code() != 0 || !data.isDictionary()) return;
  orderId_ = textOf(data["orderno"]);
  customServerId_ = textOf(data["sid"]);
  const ns::Dictionary& d = *data.asDictionary();
  // Compared as text, so the number 1 and the text "1" both mean free.
  if (const ns::Value* free = d.find("isFreePay")) isFreePay_ = ns::describe(*free) == "1";
  if (const ns::Value* count = d.find("freePayCount")) freePayCount_ = ns::describe(*count);
  if (!data["sdk"].isDictionary()) return;
  jsonSDK_ = data["sdk"];
  payCode_ = textOf(jsonSDK_["code"]);
  productId_ = textOf(jsonSDK_["product_id"]);
  wpu_ = textOf(jsonSDK_["wpu"]);
  uow_ = textOf(jsonSDK_["uow"]);
}

std::shared_ptr<SHttpEntityBase> SPayOrder::copy() const {
  auto order = std::make_shared<SPayOrder>(response());
  // The response does not hold the payment, so it is carried over separately.
  order->setPayInfo(payInfo_);
  return order;
}
