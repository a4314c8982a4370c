// One error entry of the payment log: a kind ("ex", "ne", "cs", "wr"), a code and a detail,
// written as "type,code,detail,-". Not the log record itself (MQPTrackModel).
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Object.h"

class MQPErrorTrack : public ns::Object {
 public:
  enum Kind { kBizError = 1, kNetError = 2, kCrash = 3, kWarn = 4 };

  // Any other kind leaves the type absent.
  MQPErrorTrack(int kind, std::optional<std::string> code, std::optional<std::string> description);
  std::string className() const override { return "MQPErrorTrack"; }

  // The sanitised type, code and detail, then "-".
  std::string description() const override;

  std::optional<std::string> errorType;
  std::optional<std::string> errorCode;
  std::optional<std::string> errorDetail;
};
