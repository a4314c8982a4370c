// One comment or reply of the game's comment lists, as the server sends it ("id" read as Id).
// Texts are texts (a number reads as its text, null or a container as empty); the counters and
// flags keep the reply's number or text as it is, absent when null or a container; a pay badge
// that is not a dictionary counts as none. headH is the comment's height as the reply page's
// header, measured on first use.
#pragma once

#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class TQPingModel : public ns::Object {
 public:
  std::string className() const override { return "TQPingModel"; }

  explicit TQPingModel(const ns::Value& dictionary = ns::Value());

  std::string full_name;
  std::string content;
  std::string createtime;
  std::string plpic;
  std::string avatar;
  std::string vippic;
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
