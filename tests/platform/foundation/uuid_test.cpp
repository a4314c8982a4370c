#include "platform/foundation/Uuid.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

bool hasShape(const std::string& text, bool uppercase) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash != (c == '-')) return false;
    if (dash) continue;
    bool digit = c >= '0' && c <= '9';
    bool letter = uppercase ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
    if (!digit && !letter) return false;
  }
  return true;
}

TEST(Uuid, RandomTextsHaveThePlatformFormAndVersion) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string upper = ns::uuidString();
    ASSERT_TRUE(hasShape(upper, true)) << upper;
    EXPECT_EQ(upper[14], '4') << upper;
    EXPECT_NE(std::string("89AB").find(upper[19]), std::string::npos) << upper;
    seen.insert(upper);
    std::string lower = ns::uuidStringLowercase();
    ASSERT_TRUE(hasShape(lower, false)) << lower;
    seen.insert(lower);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, InjectedGeneratorGivesKnownTexts) {
  ns::setUuidGenerator([] {
    return ns::UuidBytes{0xE6, 0x21, 0xE1, 0xF8, 0xC3, 0x6C, 0x49, 0x5A,
                         0x93, 0xFC, 0x0C, 0x24, 0x7A, 0x3E, 0x6E, 0x5F};
  });
  EXPECT_EQ(ns::uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(ns::uuidStringLowercase(), "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  ns::setUuidGenerator(nullptr);
  EXPECT_NE(ns::uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
}

// Queue workers ask for identifiers (the key-value store names its files on the disk cache's
// queue) and may still run while the exit handlers destroy statics. An exit handler registered
// before the generator was first set runs after any destructor of it: it stands for such a worker.
TEST(Uuid, TheGeneratorOutlivesTheExitHandlers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: nothing made the slot yet
  EXPECT_EXIT(
      {
        std::atexit([] { _exit(ns::uuidString().substr(0, 8) == "01020304" ? 3 : 4); });
        // Big enough a capture to live on the heap: a destroyed slot would be read once freed.
        ns::setUuidGenerator([prefix = std::string(64, '\x01')] {
          ns::UuidBytes bytes{};
          for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(prefix[i] * (i + 1));
          return bytes;
        });
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
