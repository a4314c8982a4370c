// The shipped program ended by the user again and again while it works: requests of the game SDK
// and the platform SDK and an image load in flight when the signal comes, their replies held by
// the servers or let go at that very moment. Every end is a clean one: status 0 and no sanitizer
// report (the threads that finish a request while the process exits find what they use).
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Value.h"
#include "testing/ChildProgram.h"
#include "tests/app/shell_fixture.h"

namespace {

namespace fs = std::filesystem;
using testkit::ChildProgram;
using P = testkit::FakePlatformServer;

constexpr auto kStartLimit = std::chrono::seconds(120);
constexpr auto kEndLimit = std::chrono::seconds(60);

// A game page that asks for the login as soon as the shell is ready, and then reports a level
// change to the game SDK server again and again, so that some report is always on its way.
constexpr const char* kBusyGamePage = R"(<!doctype html>
<meta charset="utf-8"><title>game</title><p>game</p>
<script>
const post = (message) =>
    window.webkit.messageHandlers.SJsToClient.postMessage(JSON.stringify(message));
let level = 1;
window.SClientToJs = (text) => {
  if (text !== "{action:1}") return;
  post({ action: "login" });
  setInterval(() => post({ action: "roleLevelUpgrade", param: { roleLevel: ++level } }), 50);
};
</script>
)";

// While shut, holds the head picture's body and the replies to the first few requests of each
// path it is asked about (later ones pass, so that the server's threads stay free for the app's
// next start and a request of the run before that reaches the server late takes no hold for
// long), each for a bounded time.
class Gate {
 public:
  void shut(std::size_t repliesPerPath) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    perPath_ = repliesPerPath;
    held_.clear();
  }
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits while it is shut.
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kStartLimit, [this] { return open_; });
  }
  // Holds replies to the paths that end with one of `paths`.
  testkit::FakeServer::ReplyFilter holding(std::vector<std::string> paths) {
    return [this, paths](const testkit::RecordedRequest& request, testkit::Reply reply) {
      for (const std::string& path : paths) {
        if (!request.path.ends_with(path)) continue;
        std::unique_lock<std::mutex> lock(mutex_);
        if (open_ || held_[path] >= perPath_) break;
        ++held_[path];
        changed_.wait_for(lock, kStartLimit, [this] { return open_; });
        break;
      }
      return reply;
    };
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  std::size_t perPath_ = 0;
  std::map<std::string, std::size_t> held_;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class H5shellEndTest : public h5shelltest::ShellFolder {
 protected:
  // The player logged in before: the login window logs in again by itself with the saved account.
  void rememberAccount() {
    const fs::path preferences = appHome() / "Library" / "Preferences";
    fs::create_directories(preferences);
    ns::Dictionary defaults;
    defaults.setObject("TQ_LoginStyle", ns::Value(1));
    defaults.setObject("TQ_username", ns::Value(std::string("player01")));
    defaults.setObject("TQ_pwd", ns::Value(std::string("secret01")));
    ASSERT_TRUE(ns::PropertyList::writeToFile(ns::Value(std::move(defaults)),
                                              (preferences / "com.vezover2.game.plist").string(),
                                              true));
  }
};

enum class Moment { PageLoading, Playing, PictureLoading };

// 32 ends in all, at three moments of a start, each moment a program of the suite of its own (so
// that a busy machine runs them side by side): while the game page loads, with the SDKs' launch
// requests held (the game SDK's launch report, the platform SDK's first request); once the page
// plays, with its level reports held as well; and when the login road has reached the sub-account
// list, whose head picture is loading (a quarter of its body sent). The held replies are let go
// after the signal, before it, or only once the app has ended; the signal is SIGTERM, or SIGINT
// (which reaches the app's termination the same way) once a moment.
class H5shellEndAt : public H5shellEndTest, public ::testing::WithParamInterface<Moment> {};

TEST_P(H5shellEndAt, EndsCleanlyWithRequestsAndImageLoadsInFlight) {
  const Moment moment = GetParam();
  const int cycles = moment == Moment::PictureLoading ? 10 : 11;
  Gate gate;  // first made, last gone: the servers' threads may wait on it
  h5shelltest::Loopback world(testkit::Reply::text(kBusyGamePage, "text/html; charset=utf-8"));
  testkit::FakeServer images;
  testkit::Reply head = testkit::Reply::text(
      readFile(fs::path(H5_RESOURCES_DIR) / "TQSDK.bundle" / "tq_noPic@2x.png"), "image/png");
  ASSERT_GT(head.body.size(), 64u);
  head.chunkSize = head.body.size() / 4;
  head.beforeChunk = [&gate](std::size_t) {
    gate.pass();
    return true;
  };

  auto text = [](const char* s) { return ns::Value(std::string(s)); };
  auto& platform = world.platform;
  platform.answer("Service/getkefu", P::codeMsgData(1, text("ok"), ns::Value(ns::Dictionary{})));
  platform.answerRaw("login/dologin",
                     platform.scrambledReply(P::zbc(1, {{"b", text("player01")},
                                                        {"c", text("secret01")},
                                                        {"d", text("sign")},
                                                        {"sid", text("sid")},
                                                        {"rz", text("0")},
                                                        {"isck", text("1")},
                                                        {"nrz", text("1")}})));
  // The game SDK server takes every report (a refused one would wait in the app's queue of
  // reports to send again, and each start would send more).
  world.game.answerEnvelope("gamelevelchange", 0, "ok");
  world.game.server().setReplyFilter(gate.holding({"/init", "/gamelevelchange"}));
  platform.server().setReplyFilter(gate.holding({"/Service/getkefu"}));

  const std::string program = install(world.deployment());
  rememberAccount();

  const char* const releases[] = {"after the signal", "before it", "after the end"};
  enum class Release { AfterTheSignal, BeforeTheSignal, AfterTheEnd };
  for (int cycle = 0; cycle < cycles; ++cycle) {
    const int signal = cycle == 7 ? SIGINT : SIGTERM;
    const auto release = static_cast<Release>(cycle % 3);
    SCOPED_TRACE("cycle " + std::to_string(cycle) + (signal == SIGINT ? ", SIGINT" : ", SIGTERM") +
                 ", replies let go " + releases[cycle % 3]);
    // A picture of its own in each cycle: the one of a cycle before is in the app's cache.
    const std::string path = "/head" + std::to_string(cycle) + ".png";
    images.route("GET", path, head);
    ns::Array subs;
    subs.push_back(ns::Value(ns::Dictionary{{"id", 1},
                                            {"nickname", text("小号一")},
                                            {"username", text("player01_1")},
                                            {"sign", text("sub-sign")},
                                            {"login_time", text("1700000000")},
                                            {"lasttime", text("1")}}));
    platform.answer("loginxiao/xiaohao",
                    ns::Value(ns::Dictionary{{"code", 1},
                                             {"msg", text("")},
                                             {"headimage", ns::Value(images.url(path))},
                                             {"data", ns::Value(std::move(subs))}}));
    // Two held replies a path at most: the servers keep threads free for what else comes (the
    // next start's probe among them, and requests of an ended run that reach a server late).
    gate.shut(2);
    const std::size_t asked = images.requestCount();
    const std::size_t reports = world.game.formCount();
    const std::size_t platformAsked = platform.requestCount();

    ChildProgram shell({program}, environment(), folder);
    ASSERT_TRUE(shell.started());
    // A moment not reached ends the test with what the app said.
    auto reached = [&shell](bool ok, const char* what) {
      if (ok) return true;
      shell.signal(SIGKILL);
      const ChildProgram::Ended ended = shell.wait(kEndLimit);
      ADD_FAILURE() << "not reached: " << what << "\n" << ended.err;
      return false;
    };
    // The launch report and the platform SDK's first request, each after the server's probe.
    if (!reached(world.game.waitForForms(reports + 2, kStartLimit) &&
                     platform.waitForRequests(platformAsked + 2, kStartLimit),
                 "the SDKs' launch requests"))
      break;
    if (moment != Moment::PageLoading &&
        !reached(world.game.waitForForms(reports + 6, kStartLimit), "level reports"))
      break;
    if (moment == Moment::PictureLoading &&
        !reached(images.waitForRequests(asked + 1, kStartLimit), "the head picture's load"))
      break;

    if (release == Release::BeforeTheSignal) gate.open();
    shell.signal(signal);
    if (release == Release::AfterTheSignal) gate.open();
    const ChildProgram::Ended ended = shell.wait(kEndLimit);
    gate.open();
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_FALSE(ended.has("Sanitizer")) << ended.err;
    EXPECT_FALSE(ended.has("runtime error")) << ended.err;
    if (HasFailure()) break;
  }
}

std::string momentName(const ::testing::TestParamInfo<Moment>& info) {
  switch (info.param) {
    case Moment::PageLoading: return "PageLoading";
    case Moment::Playing: return "Playing";
    case Moment::PictureLoading: return "PictureLoading";
  }
  return "";
}

INSTANTIATE_TEST_SUITE_P(Moments, H5shellEndAt,
                         ::testing::Values(Moment::PageLoading, Moment::Playing,
                                           Moment::PictureLoading),
                         momentName);

}  // namespace
