// A discount coupon of the current game, as the coupon centre and "my coupons" carry it. Values
// keep the reply's type when they are text or numbers; anything else reads as absent.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class TQSuCouponModel : public ns::Object {
 public:
  std::string className() const override { return "TQSuCouponModel"; }

  // A model of a dictionary; nullptr for anything else.
  static std::shared_ptr<TQSuCouponModel> modelWithDictionary(const ns::Value& item);

  ns::Value cid;
  ns::Value gamename;
  ns::Value coupon_money;
  ns::Value pay_money;
  ns::Value condition;
  ns::Value time;
  ns::Value end_time;
  ns::Value remain_counts;
  ns::Value is_get;
};
