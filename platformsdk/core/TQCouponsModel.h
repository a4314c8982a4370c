// One coupon of the server's list, as texts: numbers in the reply become their text, and null or
// a container counts as absent (empty), so a malformed entry never stops the list.
#pragma once

#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class TQCouponsModel : public ns::Object {
 public:
  std::string className() const override { return "TQCouponsModel"; }
  explicit TQCouponsModel(const ns::Value& dictionary);

  std::string gamename;
  std::string cid;
  std::string coupon_name;
  std::string pay_money;     // minimum order amount
  std::string coupon_money;  // coupon value
  std::string av_time;       // validity text
  std::string av;            // "1": usable now
  std::string gid;           // game id of a game-bound coupon; 0 for any game
};
