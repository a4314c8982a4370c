// The signed order string a Paylane order hands to the payment provider.
// Values are kept as the reply carries them (a number stays a number); a missing key leaves nil.
#pragma once

#include <memory>
#include <string>

#include "platformsdk/core/TQBaseResponse.h"

class PaylaneInfo : public TQBaseResponse {
 public:
  std::string className() const override { return "PaylaneInfo"; }

  static std::shared_ptr<PaylaneInfo> responseWithDic(const ns::Value& dic);

  ns::Value signStr;

  // The order number the signed order names, for logs: its "out_trade_no" pair (quoted or not),
  // else the "out_trade_no" of the JSON in its "biz_content" pair (percent-encoded or not); the
  // empty text when it names none.
  std::string orderNumber() const;
};
