// The game SDK's only way to its status HUD: the defaults it wants (dark bezel, clear mask), a
// spinner with a text, the three timed image messages, and the dismissal. No state of its own.
#pragma once

#include <string>

class SHUD {
 public:
  // Dark style and the clear mask; once, when the game SDK starts.
  static void defaultSettings();
  static void showWithStatus(const std::string& status);
  static void showErrorWithStatus(const std::string& status);
  static void showSuccessWithStatus(const std::string& status);
  static void showInfoWithStatus(const std::string& status);
  static void dismiss();
};
