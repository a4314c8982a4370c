// The platform errors the game SDK reports to the game: each call makes a new SError with a fixed
// code and, unless a message is given, a fixed Chinese text.
#pragma once

#include <optional>
#include <string>

#include "gamesdk/SError.h"

class SErrorPlatform {
 public:
  static SErrorPtr getInitFailure(std::optional<std::string> message);  // 30
  static SErrorPtr getLoginFailure();                                   // 11
  static SErrorPtr getLoginCancel();                                    // 12
  static SErrorPtr getAccountSwitchFailure();                           // 13
  static SErrorPtr getAccountSwitchCancel();                            // 14
  static SErrorPtr getPayFailure();                                     // 21
  static SErrorPtr getPayCancel();                                      // 22
  static SErrorPtr getPayError(std::optional<std::string> message);     // 21
  static SErrorPtr getCustomError(std::optional<std::string> message);  // -1
};
