// One emoji of the keyboard's catalogue: its escaped text ("\uD83D\uDE20") and the character.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Object.h"

class TQEmoji : public ns::Object {
 public:
  std::string className() const override { return "TQEmoji"; }
  std::string text;   // the escaped form
  std::string image;  // the emoji character itself
};

using TQEmojiPtr = std::shared_ptr<TQEmoji>;
