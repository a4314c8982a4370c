// A test's temporary homes leave nothing behind: not even what the web engine's helpers write into
// an app home after the test removed it (their web context lives for the program, and they end
// only with it).
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/foundation/RunLoop.h"
#include "platform/webkit/WebView.h"
#include "testing/ChildProgram.h"
#include "testing/ExitCleanup.h"
#include "testing/FakeServer.h"
#include "testing/TestHomes.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Loads `url` in `view` and reads back what its page kept in local storage.
std::optional<std::string> loadAndRead(wk::WebView& view, const std::string& url) {
  view.loadRequest(ns::UrlRequest::requestWithURL(url));
  if (!ns::RunLoop::main()->runUntil([&] { return !view.isLoading(); }, 60s)) return std::nullopt;
  std::optional<std::string> stored;
  view.evaluateJavaScript(
      "localStorage.getItem('k')",
      [&](const ns::Value& value, const ns::ErrorPtr&) { stored = value.stringValue(); });
  ns::RunLoop::main()->runUntil([&] { return stored.has_value(); }, 60s);
  return stored;
}

// Played in a child process by the test below: a page keeps data in the app home (local storage,
// a cookie); the test's homes go, and a page of another origin keeps data again, in the web
// context of the homes that went (it lives for the program).
TEST(TestHomesChild, DISABLED_PagesKeepData) {
  testkit::FakeServer server;
  server.route("GET", "/page.html",
               testkit::Reply::text("<!doctype html><script>localStorage.setItem('k', 'v');"
                                    "document.cookie = 'c=1; max-age=3600';</script>",
                                    "text/html"));
  std::shared_ptr<wk::WebView> view;
  {
    h5test::TestHomes homes;
    view = std::make_shared<wk::WebView>(cg::Rect{0, 0, 320, 480},
                                         std::make_shared<wk::WebViewConfiguration>());
    EXPECT_EQ(loadAndRead(*view, server.url("/page.html")), "v");
  }
  std::string other = server.url("/page.html");
  other.replace(other.find("127.0.0.1"), 9, "localhost");
  EXPECT_EQ(loadAndRead(*view, other), "v");
}

TEST(TestHomes, NothingOfThemStaysOnceTheProgramAndItsHelpersHaveEnded) {
  std::string pattern = (fs::temp_directory_path() / "test-homes-XXXXXX").string();
  ASSERT_TRUE(::mkdtemp(pattern.data()));
  const fs::path folder = pattern;
  const fs::path tmp = folder / "tmp";
  fs::create_directories(tmp);
  // The engine's helpers that outlive the child are handed to this process, which waits for
  // them: they end by themselves once their app has gone, writing as they go.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
  auto ended = testkit::ChildProgram::run(
      {"/proc/self/exe", "--gtest_filter=TestHomesChild.DISABLED_PagesKeepData",
       "--gtest_also_run_disabled_tests"},
      {"TMPDIR=" + tmp.string()}, folder, 120s);
  EXPECT_EQ(ended.status, 0) << ended.out << ended.err;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!testkit::ExitCleanup::runningDescendants().empty() &&
         std::chrono::steady_clock::now() < deadline) {
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    std::this_thread::sleep_for(20ms);
  }
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  EXPECT_TRUE(testkit::ExitCleanup::runningDescendants().empty());
  std::string left;
  for (const auto& entry : fs::recursive_directory_iterator(tmp))
    left += entry.path().string() + "\n";
  EXPECT_EQ(left, "") << "the child's output:\n" << ended.out << ended.err;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
