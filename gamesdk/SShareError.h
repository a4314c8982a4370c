// The share plugin's errors: cancelled (10) and failed (11, with a message of its own or the
// default one). Plain SError values.
#pragma once

#include <optional>
#include <string>

#include "gamesdk/SError.h"

class SShareError : public SError {
 public:
  using SError::SError;
  std::string className() const override { return "SShareError"; }

  static SErrorPtr getShareCancel();
  static SErrorPtr getShareFailure();
  static SErrorPtr getShareFailure(const std::optional<std::string>& message);
};
