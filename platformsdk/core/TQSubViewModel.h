// One sub-account of the logged-in platform account, as the sub-account list replies carry it:
// its id (JSON key "id"), nickname, user name, login signature, login time and the last-used
// mark. Text properties take a number's text; other kinds read as nil.
#pragma once

#include <memory>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class TQSubViewModel : public ns::Object {
 public:
  std::string className() const override { return "TQSubViewModel"; }

  // nullptr for anything but a dictionary.
  static std::shared_ptr<TQSubViewModel> modelWithDictionary(const ns::Value& dictionary);
  // One model per dictionary of the array, in order; a non-array gives none.
  static std::vector<std::shared_ptr<TQSubViewModel>> modelsWithArray(const ns::Value& array);

  ns::Value xiaohao_id;  // a number, as the reply carries it
  ns::Value nickname;
  ns::Value username;
  ns::Value sign;
  ns::Value login_time;
  ns::Value lasttime;
};
