// A message of the message centre ("id" is the message id). Values keep the reply's type when
// they are text or numbers; anything else reads as absent. `status` reads as a truth value: true
// means read.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class TQUserMsgModel : public ns::Object {
 public:
  std::string className() const override { return "TQUserMsgModel"; }

  // A model of a dictionary; nullptr for anything else.
  static std::shared_ptr<TQUserMsgModel> modelWithDictionary(const ns::Value& item);

  bool isRead() const { return status.boolValue(); }

  ns::Value msgId;
  ns::Value status;
  ns::Value title;
  ns::Value content;
  ns::Value addtime;
  ns::Value url;
};
