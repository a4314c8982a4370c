/*
 * Checks exceptions that carry a name and a reason, and two scoped objects that redirect
 * process-wide behaviour while they live: one records exits, the other collects log lines.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/foundation/Exception.h"
#include "platform/foundation/ExitHook.h"
#include "platform/foundation/Log.h"

namespace {

TEST(Exception, CarriesNameAndReason) {
  try {
    ns::Exception::raise("init", "appid is empty");
    FAIL() << "raise returned";
  } catch (const std::exception& e) {
    // Caught through the standard base class first, to show that generic handlers see it too.
    auto* exception = dynamic_cast<const ns::Exception*>(&e);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->name(), "init");
    EXPECT_EQ(exception->reason(), "appid is empty");
    EXPECT_STREQ(e.what(), "appid is empty");
  }
}

TEST(ExitHook, ExitGoesThroughTheHookAndUnwindsTheCaller) {
  // Must exist before the first exitProcess() call: with it in place, the code is recorded and the
  // call throws, so the test goes on.
  ns::ExitRecorder exits;
  bool after = false;
  auto leave = [&] {
    ns::exitProcess(0);
    after = true;
  };
  EXPECT_THROW(leave(), ns::ExitRequested);
  EXPECT_FALSE(after);
  try {
    ns::exitProcess(3);
  } catch (const ns::ExitRequested& e) {
    EXPECT_EQ(e.code, 3);
  }
  EXPECT_EQ(exits.codes(), (std::vector<int>{0, 3}));
}

TEST(Log, CaptureCollectsLinesFromAnyThreadThenRestores) {
  {
    ns::LogCapture outer;
    {
      ns::LogCapture capture;
      ns::log("未登录不能调用setRoleInfo");
      // Joined before the lines are read, which fixes this line as the second.
      std::thread([] { ns::log("from a worker"); }).join();
      EXPECT_EQ(capture.lines(),
                (std::vector<std::string>{"未登录不能调用setRoleInfo", "from a worker"}));
      EXPECT_TRUE(capture.contains("setRoleInfo"));
      EXPECT_FALSE(capture.contains("absent"));
    }
    ns::log("after the inner capture");
    // The outer capture has none of the inner one's lines: only the innermost live capture
    // collects.
    EXPECT_EQ(outer.lines(), std::vector<std::string>{"after the inner capture"});
  }
}

}  // namespace
