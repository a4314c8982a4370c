#include "platformsdk/core/TQCouponsModel.h"

#include "platformsdk/core/TQReplyText.h"

TQCouponsModel::TQCouponsModel(const ns::Value& d)
    : gamename(TQReplyText::text(d["gamename"])),
      cid(TQReplyText::text(d["cid"])),
      coupon_name(TQReplyText::text(d["coupon_name"])),
      pay_money(TQReplyText::text(d["pay_money"])),
      coupon_money(TQReplyText::text(d["coupon_money"])),
      av_time(TQReplyText::text(d["av_time"])),
      av(TQReplyText::text(d["av"])),
      gid(TQReplyText::text(d["gid"])) {}
