// A game open for booking, as the booking lists carry it, filled by the model mapping ("id" is
// the game id). Texts take a number as its text and the numbers a numeric text as its number;
// a value of any other type leaves its property empty, and welfare tags keep only the texts and
// numbers of their list.
#pragma once

#include <string>
#include <vector>

#include "modelmap/Model.h"
#include "platform/foundation/Value.h"

class TQSuOrderModel : public modelmap::ModelBase<TQSuOrderModel> {
 public:
  static const modelmap::ClassInfo& classInfo();

  ns::Value gid;  // number
  ns::Value pic1;
  ns::Value gamename;
  ns::Value welfare;
  ns::Value gamesize;
  ns::Value downloadnum;  // number
  ns::Value box_discount;
  std::vector<std::string> fuli;
  ns::Value booking;
};
