// A sub-account with its game role, as the user centre's sub-account list carries it; isShow is
// the row's local expand state and is lost on reload. Text properties take a number's text.
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class TQSuSubNameModel : public ns::Object {
 public:
  std::string className() const override { return "TQSuSubNameModel"; }

  // One model per dictionary of the array, in order; a non-array gives none.
  static std::vector<std::shared_ptr<TQSuSubNameModel>> modelsWithArray(const ns::Value& array);

  ns::Value rolename;
  ns::Value zonename;
  ns::Value rolelevel;
  ns::Value lasttime;
  ns::Value nickname;
  ns::Value username;
  bool isShow = false;
};
