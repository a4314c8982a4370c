/*
 * Reads each field through textOrEmpty, so a numeric av of 1 becomes the "1" that the coupon row
 * compares with, and a missing key gives an empty text.
 */
#include "platformsdk/core/TQCouponsModel.h"

#include "platformsdk/core/TQValueText.h"

TQCouponsModel::TQCouponsModel(const ns::Value& d)
    : gamename(TQValueText::textOrEmpty(d["gamename"])),
      cid(TQValueText::textOrEmpty(d["cid"])),
      coupon_name(TQValueText::textOrEmpty(d["coupon_name"])),
      pay_money(TQValueText::textOrEmpty(d["pay_money"])),
      coupon_money(TQValueText::textOrEmpty(d["coupon_money"])),
      av_time(TQValueText::textOrEmpty(d["av_time"])),
      av(TQValueText::textOrEmpty(d["av"])),
      gid(TQValueText::textOrEmpty(d["gid"])) {}
