// Opening the display. GTK starts once per process, so each attempt runs in a forked child that
// sends its log lines and the outcome back through a pipe; this process never starts GTK.
#include "platform/webkit/MainContext.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"
#include "testing/ForkedChild.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

const std::string kNoDisplay = "no display for the web views (run under xvfb-run)";

struct ChildRun {
  bool installed = false;
  std::string raised;  // the exception's reason when install() threw
  std::string log;     // the child's log, one line each
  int attempts = 0;    // failed attempts it logged
};

// install() in a child with DISPLAY set to `display` (unset when none) and the wait given;
// `onLine` sees each line the child logs as it comes. A child that logs more than `maxAttempts`
// failed attempts is trying past its wait: it is ended and the run fails.
ChildRun installInChild(const std::optional<std::string>& display, ns::Duration wait,
                        const std::function<void(const std::string&)>& onLine = nullptr,
                        int maxAttempts = 1000) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const int out = fds[1];
    if (display) {
      ::setenv("DISPLAY", display->c_str(), 1);
    } else {
      ::unsetenv("DISPLAY");
    }
    ::unsetenv("WAYLAND_DISPLAY");
    ns::setLogSink([out](std::string_view line) {
      std::string text = "log " + std::string(line) + "\n";
      testkit::writeAll(out, text.data(), text.size());
    });
    wk::MainContext::setDisplayWait(wait);
    std::string outcome = "installed\n";
    try {
      wk::MainContext::install();
    } catch (const ns::Exception& e) {
      outcome = "raised " + e.reason() + "\n";
    }
    testkit::writeAll(out, outcome.data(), outcome.size());
    _exit(0);
  }
  ::close(fds[1]);
  ChildRun run;
  std::string pending;
  bool killed = false;
  // Far beyond any wait the tests give: only a child that hangs meets it.
  const auto deadline = std::chrono::steady_clock::now() + 5min;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
      ADD_FAILURE() << "the child did not end; its log:\n" << run.log;
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    char buffer[4096];
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      std::string line = pending.substr(0, end);
      if (line.rfind("log ", 0) == 0) {
        line.erase(0, 4);
        run.log += line + "\n";
        if (line.find("could not be opened") != std::string::npos) ++run.attempts;
        if (onLine) onLine(line);
        if (run.attempts > maxAttempts) {
          ADD_FAILURE() << "still trying after " << maxAttempts << " attempts; its log:\n" << run.log;
          ::kill(pid, SIGKILL);
          killed = true;
          break;
        }
      } else if (line == "installed") {
        run.installed = true;
      } else if (line.rfind("raised ", 0) == 0) {
        run.raised = line.substr(7);
      }
    }
    if (killed) break;
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "the child died; its log:\n" << run.log;
  return run;
}

bool exists(const std::string& path) {
  struct stat s;
  return ::stat(path.c_str(), &s) == 0;
}

// A display number that no server holds now, away from those xvfb-run picks.
int freeDisplayNumber() {
  for (int n = 600 + static_cast<int>(::getpid() % 2000);; ++n) {
    if (!exists("/tmp/.X" + std::to_string(n) + "-lock") && !exists("/tmp/.X11-unix/X" + std::to_string(n))) return n;
  }
}

// A virtual display server on `number`, its output in `output`; its process id, or -1.
pid_t startDisplayServer(int number, std::FILE* output) {
  std::string name = ":" + std::to_string(number);
  const char* argv[] = {"Xvfb", name.c_str(), "-nolisten", "tcp", "-screen", "0", "320x240x24", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ::fileno(output), 1);
  posix_spawn_file_actions_adddup2(&actions, ::fileno(output), 2);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string contents(std::FILE* file) {
  std::string out;
  std::rewind(file);
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.append(buffer, n);
  return out;
}

// With no display named there is nothing to wait for: it fails at once, without an attempt, however
// long the wait; a named display that stays silent fails with the same message once the wait is over:
// the wait runs from the first attempt, so with pauses of 100, 200, 400 and 800 ms a wait of two
// seconds leaves room for five attempts at most (fewer when the machine is slow), never more.
TEST(MainContext, NoDisplayFailsWithAClearMessage) {
  struct Case {
    const char* name;
    std::optional<std::string> display;
    ns::Duration wait;
    int fewest, most;  // failed attempts
  };
  const std::string silent = ":" + std::to_string(freeDisplayNumber());
  for (const Case& c : {Case{"unset", std::nullopt, 2min, 0, 0}, Case{"empty", std::string(), 2min, 0, 0},
                        Case{"nothing listening", silent, 0s, 1, 1},
                        Case{"nothing listening for two seconds", silent, 2s, 1, 5}}) {
    SCOPED_TRACE(c.name);
    ChildRun run = installInChild(c.display, c.wait, nullptr, c.most);
    EXPECT_FALSE(run.installed);
    EXPECT_EQ(run.raised, kNoDisplay);
    EXPECT_GE(run.attempts, c.fewest) << run.log;
    EXPECT_LE(run.attempts, c.most) << run.log;
  }
}

// The display comes up only once the child has logged that it was turned away: it keeps trying
// until it gets in.
TEST(MainContext, ADisplayThatRefusesAtFirstIsTriedAgain) {
  const int number = freeDisplayNumber();
  const std::string name = ":" + std::to_string(number);
  std::FILE* serverOutput = std::tmpfile();
  ASSERT_TRUE(serverOutput);
  pid_t server = -1;
  ChildRun run = installInChild(name, 2min, [&](const std::string& line) {
    if (server < 0 && line.find("could not be opened") != std::string::npos) server = startDisplayServer(number, serverOutput);
  });
  if (server > 0) {
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
  }
  EXPECT_GT(server, 0) << "Xvfb could not be started";
  EXPECT_TRUE(run.installed) << run.raised << "\n" << run.log << "Xvfb:\n" << contents(serverOutput);
  EXPECT_GE(run.attempts, 1);
  EXPECT_NE(run.log.find("web views: the display \"" + name + "\" could not be opened (attempt 1); trying again in 100 ms"),
            std::string::npos)
      << run.log;
  std::fclose(serverOutput);
}

}  // namespace
