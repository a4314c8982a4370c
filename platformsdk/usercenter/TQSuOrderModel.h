// A game open for booking, as the booking lists carry it ("id" is the game id). Values keep the
// reply's type when they are text or numbers; anything else reads as absent, and welfare tags
// that are not a list of texts give no tags.
#pragma once

#include <string>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class TQSuOrderModel : public ns::Object {
 public:
  std::string className() const override { return "TQSuOrderModel"; }

  // A model of a dictionary; nullptr for anything else.
  static std::shared_ptr<TQSuOrderModel> modelWithDictionary(const ns::Value& item);

  ns::Value gid;
  ns::Value pic1;
  ns::Value gamename;
  ns::Value welfare;
  ns::Value gamesize;
  ns::Value downloadnum;
  ns::Value box_discount;
  std::vector<std::string> fuli;
  ns::Value booking;
};
