/*
 * Checks that an object's description carries its own class name and an address, in angle
 * brackets.
 */
#include "platform/foundation/Object.h"

#include <gtest/gtest.h>

namespace {

class Widget : public ns::Object {
 public:
  std::string className() const override { return "Widget"; }
};

TEST(Object, DescriptionNamesTheClassAndAddress) {
  auto w = std::make_shared<Widget>();
  std::string text = w->description();
  // Searching backwards from position 0 can match only at the start.
  EXPECT_EQ(text.rfind("<Widget: 0x", 0), 0u) << text;
  EXPECT_EQ(text.back(), '>');
}

}  // namespace
