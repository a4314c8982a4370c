// Base of the small models the request categories make from the platform server's reply
// dictionaries: a status and a message, each kept as the reply carries it (a number stays a
// number, a missing key is nil); readers convert with intValue or "%@". Plain value holders: no
// validation, no behaviour.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class TQBaseResponse : public ns::Object {
 public:
  std::string className() const override { return "TQBaseResponse"; }

  // A new empty instance: the base reads nothing from the dictionary.
  static std::shared_ptr<TQBaseResponse> responseWithDic(const ns::Value& dic);

  ns::Value code;
  ns::Value mesage;
};
