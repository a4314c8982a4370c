// The shipped program as a user starts it: h5shell in a folder of its own with its bundle beside
// it, the bundle's Deployment.json naming loopback servers, ended by a signal; and bundles whose
// addresses it cannot use.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ZUGameWebViewController.h"
#include "testing/ChildProgram.h"
#include "testing/FakeGameServer.h"
#include "testing/FakeServer.h"
#include "tests/app/shell_fixture.h"

namespace {

namespace fs = std::filesystem;
using testkit::ChildProgram;

constexpr auto kStartLimit = std::chrono::seconds(120);

// A game page that tells its server every call it receives from the shell, and answers the ready
// call with a payment, which the shell answers at once before any login.
constexpr const char* kGamePage = R"(<!doctype html>
<meta charset="utf-8"><title>game</title><p>game</p>
<script>
const tell = (text) => fetch("/seen", { method: "POST", body: text });
window.SClientToJs = (text) => {
  if (text === "{action:1}") {
    tell("ready");
    window.webkit.messageHandlers.SJsToClient.postMessage(JSON.stringify(
        { action: "pay", param: { productId: "gem.60", productPrice: "6.00", roleId: "1" } }));
    return;
  }
  const call = JSON.parse(text);
  tell(`answer ${call.action} ${call.param.code} ${call.param.message}`);
};
</script>
)";

// What the game page told its server, in order.
class PageReports {
 public:
  explicit PageReports(testkit::FakeServer& server) {
    server.route("POST", "/seen", [this](const testkit::RecordedRequest& request) {
      // Told under the lock: the waiter's next lock then orders this call before the end of
      // the reports (the server's thread touches nothing of them after it).
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(request.body);
      changed_.notify_all();
      return testkit::Reply::text("ok");
    });
  }
  // The reports once `count` have come, or those that came within the bound.
  std::vector<std::string> waitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, kStartLimit, [&] { return lines_.size() >= count; });
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

// A loopback port nothing listens on.
int closedPort() {
  testkit::FakeServer gone;
  return gone.port();
}

class H5shellTest : public h5shelltest::ShellFolder {};

using h5shelltest::deploymentOf;
using h5shelltest::Loopback;

testkit::Reply gamePage() { return testkit::Reply::text(kGamePage, "text/html; charset=utf-8"); }

// Started with the bundle's addresses, the app loads the game page, answers its first bridge
// call and talks to the game SDK server and the platform server; SIGTERM ends it as the system ends
// an app: status 0 and no sanitizer report.
TEST_F(H5shellTest, RunsAgainstItsBundlesAddressesAndEndsCleanlyOnSigterm) {
  Loopback world(gamePage());
  PageReports reports(world.pages);
  auto& game = world.game;
  auto& platform = world.platform;
  const std::string program = install(world.deployment());

  ChildProgram shell({program}, environment(), folder);
  ASSERT_TRUE(shell.started());
  const auto seen = reports.waitFor(2);
  // Each report is a request of its own: they may arrive in either order.
  EXPECT_THAT(seen, ::testing::UnorderedElementsAre("ready", "answer 8 21 未登录状态不能支付"));
  // Past the start-up probe of each server: the game SDK's launch report and the platform SDK's
  // first request.
  ASSERT_TRUE(game.waitForForms(2, kStartLimit));
  EXPECT_EQ(game.forms()[1].path, "init");
  ASSERT_TRUE(platform.waitForRequests(2, kStartLimit));
  EXPECT_EQ(platform.received()[1].path, "Service/getkefu");

  shell.signal(SIGTERM);
  const ChildProgram::Ended ended = shell.wait(std::chrono::seconds(60));
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_FALSE(ended.has("Sanitizer")) << ended.err;
}

// Every file below `root` with its contents, in path order.
std::string contentsOf(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(root, ignored))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::string all;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    all += file.string() + "\n" + std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
  }
  return all;
}

// The app's and the device's data outlive a run, as on a phone: the keychain the first start
// wrote (the device identifiers) is the one the second start reads, in the user's data folder, and
// nothing of the app's is left in the temporary folder.
TEST_F(H5shellTest, KeepsItsDataBetweenRuns) {
  Loopback world(gamePage());
  auto& game = world.game;
  const std::string program = install(world.deployment());
  const fs::path keychain = folder / "data" / "h5shell" / "device";
  std::vector<std::string> kept;
  for (std::size_t run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    ChildProgram shell({program}, environment(), folder);
    ASSERT_TRUE(shell.started());
    ASSERT_TRUE(game.waitForForms(2 * run, kStartLimit));
    shell.signal(SIGTERM);
    const ChildProgram::Ended ended = shell.wait(std::chrono::seconds(60));
    EXPECT_EQ(ended.status, 0) << ended.err;
    kept.push_back(contentsOf(keychain));
  }
  EXPECT_FALSE(kept[0].empty()) << "no keychain in the user's data folder";
  EXPECT_EQ(kept[0], kept[1]);
  EXPECT_TRUE(fs::is_directory(folder / "data" / "h5shell" / "com.vezover2.game"))
      << contentsOf(folder / "data");
  EXPECT_TRUE(fs::is_empty(folder / "tmp")) << "nothing of the app's in the temporary folder";
}

// The user ending the app while its game page still loads is no failure of the page: status 0.
TEST_F(H5shellTest, EndedWhileItsPageLoadsItExitsCleanly) {
  testkit::Reply late = gamePage();
  late.delay = std::chrono::seconds(60);
  Loopback world(late);
  const std::string program = install(world.deployment());

  ChildProgram shell({program}, environment(), folder);
  ASSERT_TRUE(shell.started());
  ASSERT_TRUE(world.game.waitForForms(2, kStartLimit));
  ASSERT_TRUE(world.pages.waitForRequests(1, kStartLimit)) << "the page is asked for";
  shell.signal(SIGTERM);
  const ChildProgram::Ended ended = shell.wait(std::chrono::seconds(60));
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_FALSE(ended.has("did not load")) << ended.err;
}

// An address the app cannot use ends it before the app starts, or when the game page does not
// load, with a message naming the address: status 2 for a file it cannot use, 1 for a place that
// does not answer.
TEST_F(H5shellTest, ABundleWithABadAddressEndsItWithAMessage) {
  testkit::FakeServer pages;  // answers 404, except the page
  pages.route("GET", ZUGameWebViewController::kGamePagePath,
              testkit::Reply::text(kGamePage, "text/html; charset=utf-8"));
  const std::string page = pages.url(ZUGameWebViewController::kGamePagePath);
  const std::string server = pages.url("/api/");
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(closedPort());
  struct Case {
    std::optional<std::string> deployment;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {std::nullopt, 2, "has no readable Deployment.json"},
      {"[\"" + page + "\"]", 2, "Deployment.json: not a JSON object"},
      {"{\"gamePage\": \"" + page + "\"}", 2, "Deployment.json: no \"gameServer\" address"},
      {deploymentOf(page, "api server", server), 2,
       "Deployment.json: \"gameServer\" is not an http or https address with a host: \"api "
       "server\""},
      {deploymentOf(page, server, "ftp://127.0.0.1/sdk/"), 2,
       "\"platformServer\" is not an http or https address with a host: \"ftp://127.0.0.1/sdk/\""},
      {deploymentOf(page, server, nowhere + "/sdkapicoupon2/"), 1,
       "the platform server " + nowhere +
           "/sdkapicoupon2/ cannot be reached: 未能连接到服务器。"},
      {deploymentOf(nowhere + "/game/vo/zu_bt/index.php", server, server), 1,
       "the game page " + nowhere +
           "/game/vo/zu_bt/index.php did not load: 未能连接到服务器。"},
      {deploymentOf(pages.url("/elsewhere.php"), server, server), 1,
       "the game page " + pages.url("/elsewhere.php") +
           " did not load: the server answered HTTP 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deployment.value_or("(no file)"));
    const std::string program = install(c.deployment);
    const ChildProgram::Ended ended =
        ChildProgram::run({program}, environment(), folder, kStartLimit);
    EXPECT_EQ(ended.status, c.status) << ended.err;
    EXPECT_NE(ended.err.find("h5shell: "), std::string::npos) << ended.err;
    EXPECT_NE(ended.err.find(c.says), std::string::npos) << ended.err;
  }
}

}  // namespace
