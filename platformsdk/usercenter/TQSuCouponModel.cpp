#include "platformsdk/usercenter/TQSuCouponModel.h"

#include "platformsdk/core/TQValueText.h"

std::shared_ptr<TQSuCouponModel> TQSuCouponModel::modelWithDictionary(const ns::Value& item) {
  if (!item.isDictionary()) return nullptr;
  using TQValueText::scalar;
  auto m = std::make_shared<TQSuCouponModel>();
  m->cid = scalar(item["cid"]);
  m->gamename = scalar(item["gamename"]);
  m->coupon_money = scalar(item["coupon_money"]);
  m->pay_money = scalar(item["pay_money"]);
  m->condition = scalar(item["condition"]);
  m->time = scalar(item["time"]);
  m->end_time = scalar(item["end_time"]);
  m->remain_counts = scalar(item["remain_counts"]);
  m->is_get = scalar(item["is_get"]);
  return m;
}
