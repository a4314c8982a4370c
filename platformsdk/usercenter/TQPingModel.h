// One comment or reply of the game's comment lists, filled by the model mapping ("id" read as
// Id). Texts take a number as its text and the counters and flags a numeric text as its number;
// a value of any other type leaves its property empty, and a pay badge that is not a dictionary
// counts as none. headH is the comment's height as the reply page's header, measured on first
// use; it is never taken from a reply.
#pragma once

#include <string>

#include "modelmap/Model.h"
#include "platform/foundation/Value.h"

class TQPingModel : public modelmap::ModelBase<TQPingModel> {
 public:
  static const modelmap::ClassInfo& classInfo();

  std::string full_name;
  std::string content;
  std::string createtime;
  std::string plpic;
  std::string avatar;
  std::string vippic;
  // Numbers.
  ns::Value number_reply;
  ns::Value good;
  ns::Value isgood;
  ns::Value level;
  ns::Value goldcoin;
  ns::Value Id;
  // The pay badge: a dictionary whose "pic" is the badge's address, or nil.
  ns::Value paypic;

  // The height of `content` at the screen's width less 32 in the 13-point font, plus 147.5;
  // computed when 0, then kept.
  double headH();
  void setHeadH(double h) { headH_ = h; }

 private:
  double headH_ = 0;
};
