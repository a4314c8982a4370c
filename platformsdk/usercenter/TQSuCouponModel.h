// A discount coupon of the current game, as the coupon centre and "my coupons" carry it, filled
// by the model mapping (keys named like the properties). Texts take a number as its text and the
// numbers a numeric text as its number; a value of any other type leaves its property empty.
#pragma once

#include "modelmap/Model.h"
#include "platform/foundation/Value.h"

class TQSuCouponModel : public modelmap::ModelBase<TQSuCouponModel> {
 public:
  static const modelmap::ClassInfo& classInfo();

  ns::Value cid;  // number
  ns::Value gamename;
  ns::Value coupon_money;
  ns::Value pay_money;
  ns::Value condition;
  ns::Value time;
  ns::Value end_time;
  ns::Value remain_counts;  // number
  ns::Value is_get;         // a text read as a truth value
};
