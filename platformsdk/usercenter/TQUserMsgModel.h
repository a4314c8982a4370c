// A message of the message centre, filled by the model mapping ("id" is the message id). Texts
// take a number as its text and the id a numeric text as its number; a value of any other type
// leaves its property empty. `status` reads as a truth value: true means read.
#pragma once

#include "modelmap/Model.h"
#include "platform/foundation/Value.h"

class TQUserMsgModel : public modelmap::ModelBase<TQUserMsgModel> {
 public:
  static const modelmap::ClassInfo& classInfo();

  bool isRead() const { return status.boolValue(); }

  ns::Value msgId;  // number
  ns::Value status;
  ns::Value title;
  ns::Value content;
  ns::Value addtime;
  ns::Value url;
};
