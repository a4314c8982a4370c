/*
 * Ties each reply key of a coupon to the member that receives it and to the type name its value is
 * meant to take. The table is a function-local static: the first call builds it, and later calls
 * return the same object.
 */
#include "platformsdk/usercenter/TQSuCouponModel.h"

#include "modelmap/ClassBuilder.h"

const modelmap::ClassInfo& TQSuCouponModel::classInfo() {
  using M = TQSuCouponModel;
  // The key strings must stay equal to the reply's keys. is_get is kept as text, and the coupon
  // centre reads it with boolValue.
  static const modelmap::ClassInfo& c = modelmap::ClassBuilder<M>("TQSuCouponModel")
                                            .prop("cid", &M::cid, "NSNumber")
                                            .prop("gamename", &M::gamename, "NSString")
                                            .prop("coupon_money", &M::coupon_money, "NSString")
                                            .prop("pay_money", &M::pay_money, "NSString")
                                            .prop("condition", &M::condition, "NSString")
                                            .prop("time", &M::time, "NSString")
                                            .prop("end_time", &M::end_time, "NSString")
                                            .prop("remain_counts", &M::remain_counts, "NSNumber")
                                            .prop("is_get", &M::is_get, "NSString")
                                            .build();
  return c;
}
