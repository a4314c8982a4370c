#include "platformsdk/uikit/PPTextBackedString.h"

std::shared_ptr<PPTextBackedString> PPTextBackedString::stringWithString(const std::string& text) {
  auto s = std::make_shared<PPTextBackedString>();
  s->string = text;
  return s;
}
