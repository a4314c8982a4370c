// What the security SDK shows while it runs inside a demo: nothing on screen here; errors go to
// the SDK's error log. Not a user interface.
#pragma once

#include <string>

class ASSDemoHelper {
 public:
  static void presentStringOnDemo(const std::string& text);
  static void presentStringOnDemo(const std::string& text, const std::string& detail);
  // Adds the text to the error log.
  static void presentErrorOnDemo(const std::string& text);
};
