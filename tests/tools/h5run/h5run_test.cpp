// The demo run as a user runs it: options, a page or game SDK server that is not there, the
// round against the loopback world with its summary, a road that does not complete, and the
// temporary homes it leaves behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/ImageSource.h"
#include "testing/ChildProgram.h"
#include "testing/FakeServer.h"

namespace {

namespace fs = std::filesystem;

using Outcome = testkit::ChildProgram::Ended;

// How many pixels of the saved screen below `top` are dark, such as text (opaque: three of the
// four bytes low, whatever their order).
std::size_t darkPixelsBelow(const fs::path& png, std::size_t top) {
  auto source = imageio::ImageSource::createWithURL(png.string());
  auto bitmap = source ? source->createImageAtIndex(0) : nullptr;
  if (!bitmap) return 0;
  std::size_t dark = 0;
  for (std::size_t y = top; y < bitmap->height(); ++y) {
    const std::uint8_t* row = bitmap->bytes() + y * bitmap->bytesPerRow();
    for (std::size_t x = 0; x < bitmap->width(); ++x) {
      int low = 0;
      for (int c = 0; c < 4; ++c) low += row[x * 4 + c] < 80;
      dark += low >= 3;
    }
  }
  return dark;
}

// A loopback port nothing listens on.
int closedPort() {
  testkit::FakeServer gone;
  return gone.port();
}

class H5runTest : public ::testing::Test {
 protected:
  H5runTest() {
    std::string pattern = (fs::temp_directory_path() / "h5run-test-XXXXXX").string();
    if (mkdtemp(pattern.data())) folder = pattern;
    fs::create_directories(tmp());
    // What a run leaves running is handed to this process, not to the test runner: the test can
    // tell how each of those ended.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  }
  ~H5runTest() override {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // The run's own temporary folder (its TMPDIR).
  fs::path tmp() const { return folder / "tmp"; }
  // What stays in the run's temporary folder. The run ends the web engine's processes before it
  // removes its homes, so nothing writes there once it has ended.
  std::vector<std::string> leftInTmp() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tmp()))
      names.push_back(entry.path().filename().string());
    return names;
  }

  Outcome run(std::vector<std::string> args,
              std::chrono::seconds limit = std::chrono::seconds(120)) {
    const bool keeps = std::find(args.begin(), args.end(), "--keep") != args.end();
    args.insert(args.begin(), H5RUN);
    Outcome outcome = spawn(std::move(args), limit);
    const std::string outlived = waitForWhatOutlivedTheRun();
    // Its homes kept, the run leaves the web engine's helpers to end by themselves.
    if (!keeps) {
      EXPECT_EQ(outlived, "") << "processes of the run outlived it";
    }
    return outcome;
  }

  // The run ends every process it started before it removes its homes and exits: the web
  // engine's helpers write into the app home until they end, and they end by themselves only
  // once the run has gone. One the run left is handed to this process, which waits for it to end
  // before the homes are looked at, so whatever it writes on its way out is there to be seen,
  // and tells how it ended: not by the run's kill, every time, whether it wrote or not. Answers
  // one line for each such process.
  std::string waitForWhatOutlivedTheRun() {
    // This process starts no other: each child it has now was handed on by the run, and it is
    // collected only once the last of its threads has gone (a process seen ended while its
    // threads still end would be collected by the next test's run).
    std::string outlived;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      int status = 0;
      const pid_t pid = ::waitpid(-1, &status, WNOHANG);
      if (pid < 0) break;  // none left
      if (pid == 0) {
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        continue;
      }
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) continue;  // ended by the run
      outlived += std::to_string(pid) + (WIFEXITED(status) ? " exited " + std::to_string(WEXITSTATUS(status))
                                                            : " ended by signal " + std::to_string(WTERMSIG(status)));
      outlived += "\n";
    }
    return outlived;
  }

  // Runs args[0] with the run's own TMPDIR, collecting what it writes.
  Outcome spawn(std::vector<std::string> args, std::chrono::seconds limit) {
    return testkit::ChildProgram::run(std::move(args), {"TMPDIR=" + tmp().string()}, folder, limit);
  }

  // The demo page with its first `from` replaced by `to`, in the test's folder; empty when the
  // page has no `from`.
  fs::path demoPageWith(const std::string& from, const std::string& to) const {
    std::ifstream in(H5_DEMO_PAGE);
    std::stringstream text;
    text << in.rdbuf();
    std::string page = text.str();
    const auto at = page.find(from);
    if (at == std::string::npos) return fs::path();
    page.replace(at, from.size(), to);
    const fs::path changed = folder / "demo_page_variant.html";
    std::ofstream(changed) << page;
    return changed;
  }

  fs::path folder;
};

// Mistakes in the options are answered at once, without starting anything.
TEST_F(H5runTest, OptionsAreCheckedFirst) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: h5run"},
      {{"--frob"}, 2, "unknown option \"--frob\""},
      {{"--seconds"}, 2, "--seconds needs a value"},
      {{"--seconds", "1e10"}, 2, "--seconds wants a number of seconds"},
      {{"--seconds", "inf"}, 2, "--seconds wants a number of seconds"},
      {{"--seconds", "nan"}, 2, "--seconds wants a number of seconds"},
      {{"--seconds", "0"}, 2, "--seconds wants a number of seconds"},
      {{"--seconds", "5s"}, 2, "--seconds wants a number of seconds"},
      {{"--page", "game page"}, 2, "--page wants an http, https or file address"},
      {{"--game-server", "ftp://x/"}, 2, "--game-server wants an http or https address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    Outcome r = run(c.args, std::chrono::seconds(30));
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE((c.status == 0 ? r.out : r.err).find(c.says) != std::string::npos)
        << r.out << r.err;
  }
  EXPECT_TRUE(leftInTmp().empty());
}

// The script answers the same mistakes before it installs or builds anything.
TEST_F(H5runTest, TheRunScriptChecksOptionsBeforeBuilding) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{"--help"}, 0, "usage: scripts/run"},
      {{"--frob"}, 2, "unknown option \"--frob\""},
      {{"--seconds", "1e10"}, 2, "--seconds wants a number of seconds"},
      {{"--seconds", "inf"}, 2, "--seconds wants a number of seconds"},
      {{"--page", "game page"}, 2, "--page wants an http, https or file address"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"/bin/bash", H5_RUN_SCRIPT};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Outcome r = spawn(args, std::chrono::seconds(30));
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_TRUE((c.status == 0 ? r.out : r.err).find(c.says) != std::string::npos)
        << r.out << r.err;
    EXPECT_FALSE(r.has("building")) << "nothing is built for " << c.args[0];
  }
}

TEST_F(H5runTest, AGameServerThatIsDownEndsTheRunAtOnce) {
  Outcome r = run({"--game-server", "http://127.0.0.1:1/api/"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.find("the game SDK server http://127.0.0.1:1/api/ cannot be reached") !=
              std::string::npos)
      << r.err;
  EXPECT_TRUE(leftInTmp().empty()) << "the homes of the run are removed";
}

TEST_F(H5runTest, APageThatDoesNotLoadEndsTheRunWithItsReason) {
  testkit::FakeServer pages;  // answers 404 for everything
  struct Case {
    std::string page;
    std::string reason;
  };
  const Case cases[] = {
      // The app's development region is Chinese: so is the platform's description.
      {"http://127.0.0.1:" + std::to_string(closedPort()) + "/game/vo/zu_bt/index.php",
       "未能连接到服务器。"},
      {pages.url("/game/vo/zu_bt/index.php"), "HTTP 404"},
      {"http://127.0.0.1:1/game/vo/zu_bt/index.php", "the web engine showed about:blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    Outcome r = run({"--page", c.page, "--seconds", "30"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.find("the game page " + c.page + " did not load") != std::string::npos)
        << r.err;
    EXPECT_TRUE(r.err.find(c.reason) != std::string::npos) << r.err;
  }
  EXPECT_TRUE(leftInTmp().empty());
}

// The round against the loopback world: the page's own console lines, the bridge traffic, the
// scripted player's road (login, four payments, the floating button, the account switch) and a
// summary; the homes go with the run unless kept, and with --screens the player's screens are
// saved.
TEST_F(H5runTest, ARoundEndsWithASummary) {
  Outcome r = run({});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(r.has("[console.log] demo game: client ready")) << r.out;
  EXPECT_TRUE(r.has("[bridge] page -> client (SJsToClient): {\"action\":\"login\"}")) << r.out;
  EXPECT_TRUE(r.has("[summary] game page: loaded http://127.0.0.1:")) << r.out;
  EXPECT_TRUE(
      r.has("[login] logged in through the platform login window: the page received action 3"))
      << r.out;
  for (const char* step :
       {"[player] chose \"平台币\" in the checkout and tapped 立即支付",
        "[player] the wallet app took the order and answers 9000",
        "[player] the payment provider's cashier page shows",
        "[player] left for WeChat from its pay page and came back",
        "[player] tapped the floating button",
        "[pay] paid in platform coins, by Paylane's wallet, by Paylane's cashier "
        "page and by WeChat through the checkout: the page received action 7",
        "[switch] the account switch logged out (action 5)", "[summary] payments: 4 completed"})
    EXPECT_TRUE(r.has(step)) << step << "\n" << r.out;
  EXPECT_TRUE(leftInTmp().empty()) << "the homes of the run are removed";

  const fs::path screens = folder / "screens";
  // Screens make the round slow under the thread checker on a busy machine: a generous limit.
  Outcome kept = run({"--keep", "--screens", screens.string(), "--seconds", "600"},
                     std::chrono::seconds(660));
  EXPECT_EQ(kept.status, 0) << kept.out << kept.err;
  EXPECT_TRUE(kept.has("[stop] kept the app home " + tmp().string() + "/h5run-app-")) << kept.out;
  EXPECT_TRUE(kept.has("[stop] kept the wire transcript " + tmp().string() + "/h5run-app-"))
      << kept.out;
  EXPECT_EQ(leftInTmp().size(), 2u);
  std::vector<std::string> names;
  fs::path cashier;
  for (const auto& entry : fs::directory_iterator(screens)) {
    if (fs::file_size(entry.path()) > 0) names.push_back(entry.path().filename().string());
    if (entry.path().filename().string().find("cashier") != std::string::npos)
      cashier = entry.path();
  }
  std::string all;
  for (const auto& name : names) all += name + " ";
  for (const char* screen : {"login-window", "checkout", "cashier", "wechat-page", "result-notice"})
    EXPECT_NE(all.find(screen), std::string::npos) << screen << " in " << all;
  // The login window after the account switch is kept once the user centre's window has gone
  // from in front of it, not as the user centre still showing.
  auto bytes = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::vector<fs::path> logins;
  std::string userCentre;
  for (const auto& entry : fs::directory_iterator(screens)) {
    const std::string name = entry.path().filename().string();
    if (name.find("login-window") != std::string::npos) logins.push_back(entry.path());
    if (name.find("user-centre") != std::string::npos) userCentre = bytes(entry.path());
  }
  EXPECT_EQ(logins.size(), 2u) << all;
  EXPECT_FALSE(userCentre.empty()) << all;
  for (const auto& login : logins) EXPECT_NE(bytes(login), userCentre) << login;
  // The cashier page is kept once painted: its amount and buttons show below the bar, where a
  // page kept before it painted is one flat colour.
  EXPECT_GT(darkPixelsBelow(cashier, 100), 100u) << cashier;
  EXPECT_FALSE(kept.has("had not painted")) << kept.out;
}

// A round whose page ends before the road is done (here after one payment) is a failed run.
TEST_F(H5runTest, ARoadThatDoesNotCompleteFailsTheRun) {
  const fs::path onePayment = demoPageWith("get(\"payments\") ?? 4", "get(\"payments\") ?? 1");
  ASSERT_FALSE(onePayment.empty()) << "the demo page's payment count";

  Outcome r = run({"--demo-page", onePayment.string()});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(r.has("[page] round over: logged in; payment answers 7\n")) << r.out;
  EXPECT_TRUE(r.err.find("the road did not complete: the payments (1 of 4 completed), the user "
                         "centre, the account switch and the second login") != std::string::npos)
      << r.err;
  EXPECT_TRUE(r.has("[stop] exit status 1")) << r.out;
}

// A screen whose web page never paints (the game page, shown but with nothing to paint, behind
// the login window) is kept as it shows and fails a run that keeps screens, naming the screen;
// the run stops there.
TEST_F(H5runTest, AScreenWhosePageNeverPaintsFailsTheRun) {
  const fs::path blank = demoPageWith("</style>", "body { display: none; }\n</style>");
  ASSERT_FALSE(blank.empty());
  const fs::path screens = folder / "screens";

  Outcome r = run({"--demo-page", blank.string(), "--screens", screens.string()});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_TRUE(r.err.find("the login-window screen's web page had not painted after 15 s") !=
              std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::exists(screens / "01-login-window.png"));
  EXPECT_FALSE(r.has("[player] chose")) << "the run went on past the screen:\n" << r.out;
  EXPECT_TRUE(r.has("[stop] exit status 1")) << r.out;
}

}  // namespace
