// A test's temporary homes leave nothing behind: not even what the web engine's helpers write into
// an app home after the test removed it (their web context lives for the program, and they end
// only with it).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "platform/foundation/AppHome.h"
#include "platform/foundation/RunLoop.h"
#include "platform/webkit/WebView.h"
#include "testing/ChildProgram.h"
#include "testing/ExitCleanup.h"
#include "testing/FakeServer.h"
#include "testing/ForkedChild.h"
#include "testing/TestHomes.h"
#include "helper_and_removal_order.h"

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
// context of the homes that went (it lives for the program). A stand-in helper, started as the
// engine starts its own and living as long, writes into the app home once it has gone: it is held
// until the removal, so its write comes after it every time. It holds a file open
// ($H5_HELPER_HELD) until it ends, which tells the test when it ended.
TEST(TestHomesChild, DISABLED_PagesKeepData) {
  testkit::FakeServer server;
  server.route("GET", "/page.html",
               testkit::Reply::text("<!doctype html><script>localStorage.setItem('k', 'v');"
                                    "document.cookie = 'c=1; max-age=3600';</script>",
                                    "text/html"));
  const char* held = std::getenv("H5_HELPER_HELD");
  ASSERT_TRUE(held != nullptr && *held != '\0');
  int go[2], wrote[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(wrote), 0);
  std::shared_ptr<wk::WebView> view;
  {
    h5test::TestHomes homes;
    const std::string app = homes.app()->root();
    const std::string data = app + "/site-data";
    const pid_t helper = ::fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
      const int fd = ::open(held, O_WRONLY | O_CLOEXEC);
      char byte;
      if (fd < 0 || ::read(go[0], &byte, 1) != 1) _exit(1);
      ::mkdir(homes.root().c_str(), 0700);
      ::mkdir(app.c_str(), 0700);
      const int out = ::open(data.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (out < 0 || ::write(out, "x", 1) != 1) _exit(1);
      ::close(out);
      testkit::writeAll(wrote[1], "x", 1);
      for (;;) ::pause();
    }
    ::close(go[0]);
    ::close(wrote[1]);
    view = std::make_shared<wk::WebView>(cg::Rect{0, 0, 320, 480},
                                         std::make_shared<wk::WebViewConfiguration>());
    EXPECT_EQ(loadAndRead(*view, server.url("/page.html")), "v");
  }
  testkit::writeAll(go[1], "x", 1);
  char byte;
  ASSERT_EQ(::read(wrote[0], &byte, 1), 1) << "the helper did not write";
  std::string other = server.url("/page.html");
  other.replace(other.find("127.0.0.1"), 9, "localhost");
  EXPECT_EQ(loadAndRead(*view, other), "v");
}

TEST(TestHomes, NothingOfThemStaysOnceTheProgramAndItsHelpersHaveEnded) {
  std::string pattern = (fs::temp_directory_path() / "test-homes-XXXXXX").string();
  ASSERT_TRUE(::mkdtemp(pattern.data()));
  const fs::path folder = pattern;
  const fs::path tmp = folder / "tmp";
  const fs::path held = folder / "held-by-the-helper";
  fs::create_directories(tmp);
  std::ofstream(held) << "";
  // One queue for the order of the homes' removals and the stand-in helper's end.
  const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(events, 0);
  const int removals = ::inotify_add_watch(events, tmp.c_str(), IN_DELETE);
  const int helperEnd = ::inotify_add_watch(events, held.c_str(), IN_CLOSE_WRITE);
  // The engine's helpers that outlive the child are handed to this process, which waits for
  // them: they end by themselves once their app has gone, writing as they go.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
  auto ended = testkit::ChildProgram::run(
      {"/proc/self/exe", "--gtest_filter=TestHomesChild.DISABLED_PagesKeepData",
       "--gtest_also_run_disabled_tests"},
      {"TMPDIR=" + tmp.string(), "H5_HELPER_HELD=" + held.string()}, folder, 120s);
  EXPECT_EQ(ended.status, 0) << ended.out << ended.err;
  // The stand-in never ends by itself: running now, the program left it.
  for (pid_t pid : testkit::ExitCleanup::runningDescendants()) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::string command;
    std::getline(in, command, '\0');
    if (command == "/proc/self/exe" || command.find("test_homes_test") != std::string::npos) {
      ADD_FAILURE() << "the program left its helper " << pid << " running";
      ::kill(pid, SIGKILL);
    }
  }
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
  // The helper wrote after the test removed the homes; the program's last removal comes after
  // the helper's end, never before it.
  const std::string order = testkit::helperAndRemovalOrder(
      events, helperEnd, removals,
      [](std::string_view name) { return name.rfind("h5-homes-", 0) == 0; });
  EXPECT_EQ(order, "homes removed; helper ended; homes removed; ")
      << "the test's removal, the helper's end, then the program's removal at its exit";
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
