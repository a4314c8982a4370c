// What a program does at exit with its temporary folders and the processes it started: a forked
// child leaves its parent's folders alone, a descendant started while the descendants are ended
// is ended too, and the folders go only once those processes have ended (the web engine's
// helpers write into an app home until they end).
#include "testing/ExitCleanup.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "testing/ForkedChild.h"
#include "helper_and_removal_order.h"

namespace {

namespace fs = std::filesystem;
using testkit::ExitCleanup;

fs::path makeFolder(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// Alive and not a zombie.
bool running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' &&
         line[close + 2] != 'X';
}

void reapAll() {
  while (::waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

pid_t readPid(int fd) {
  pid_t pid = -1;
  std::size_t got = 0;
  auto* bytes = reinterpret_cast<char*>(&pid);
  while (got < sizeof pid) {
    ssize_t n = ::read(fd, bytes + got, sizeof pid - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    got += static_cast<std::size_t>(n);
  }
  return pid;
}

TEST(ExitCleanup, AForkedChildThatExitsRemovesOnlyItsOwnFolders) {
  const fs::path base = makeFolder("exit-cleanup-");
  ASSERT_FALSE(base.empty());
  const fs::path parents = base / "parents";
  fs::create_directories(parents);
  ExitCleanup::removeAtExit(parents.string());  // goes when this program ends
  for (bool registersItsOwn : {false, true}) {
    SCOPED_TRACE(registersItsOwn ? "the child has a folder of its own" : "the child has none");
    const fs::path own = base / "own";
    fs::create_directories(own);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (registersItsOwn) ExitCleanup::removeAtExit(own.string());
      std::exit(0);  // a normal end: the exit handlers run
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(fs::exists(parents)) << "the child removed its parent's folder";
    EXPECT_EQ(fs::exists(own), !registersItsOwn);
  }
  std::error_code ignored;
  fs::remove_all(base, ignored);
}

// A descendant starts another after the round that found it, before it is ended: the new one is
// handed to this process when its parent goes, and a later round ends it.
TEST(ExitCleanup, ADescendantStartedWhileTheDescendantsAreEndedIsEndedToo) {
  int start[2], told[2];
  ASSERT_EQ(::pipe(start), 0);
  ASSERT_EQ(::pipe(told), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    ::close(start[1]);
    ::close(told[0]);
    char go;
    if (::read(start[0], &go, 1) != 1) _exit(1);
    const pid_t late = ::fork();
    if (late == 0) {
      for (;;) ::pause();
    }
    testkit::writeAll(told[1], &late, sizeof late);
    for (;;) ::pause();
  }
  ::close(start[0]);
  ::close(told[1]);
  pid_t late = -1;
  int rounds = 0;
  ExitCleanup::setRoundHookForTesting([&](const std::vector<pid_t>& found) {
    if (rounds++ > 0) return;
    EXPECT_EQ(found, std::vector<pid_t>{parent});
    testkit::writeAll(start[1], "x", 1);
    late = readPid(told[0]);  // it runs before its parent is ended
  });
  ExitCleanup::endDescendants();
  ExitCleanup::setRoundHookForTesting(nullptr);
  ::close(start[1]);
  ::close(told[0]);
  ASSERT_GT(late, 0);
  EXPECT_FALSE(running(parent));
  EXPECT_FALSE(running(late)) << "started while the descendants were ended, it still runs";
  if (running(late)) ::kill(late, SIGKILL);
  reapAll();
}

// A process whose first thread has ended shows as a zombie while its other threads still run
// (and may still write): it is running, and is ended with the others.
TEST(ExitCleanup, AProcessWhoseFirstThreadEndedRunsWhileAnotherThreadDoes) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    pthread_t other;
    if (::pthread_create(&other, nullptr, [](void*) -> void* { for (;;) ::pause(); }, nullptr) != 0)
      _exit(3);
    testkit::writeAll(ready[1], "x", 1);
    ::syscall(SYS_exit, 0);  // the first thread only, unwinding nothing
  }
  ::close(ready[1]);
  char started;
  ASSERT_EQ(::read(ready[0], &started, 1), 1);
  ::close(ready[0]);
  // Until the first thread shows its end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (running(child) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(running(child)) << "the first thread has not ended";

  const auto found = ExitCleanup::runningDescendants();
  EXPECT_TRUE(std::find(found.begin(), found.end(), child) != found.end())
      << "its other thread runs, but the process was taken for ended";
  ExitCleanup::endDescendants();
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, WNOHANG), child) << "still not ended";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  if (status == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
}

// The order is read from one queue of file events: the helper's end closes the file it holds
// open, the removal deletes the folder. The helper's write is not hoped to come late: it holds
// the file until it is ended, so a removal before its end shows in the queue every time.
TEST(ExitCleanup, RemovesTheFoldersOnlyOnceTheProcessesItStartedHaveEnded) {
  const fs::path base = makeFolder("exit-cleanup-order-");
  ASSERT_FALSE(base.empty());
  const fs::path homes = base / "homes";
  const fs::path held = base / "held-by-the-helper";
  fs::create_directories(homes / "app");
  std::ofstream(homes / "app" / "site-data") << "x";
  std::ofstream(held) << "";
  const int events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(events, 0);
  const int removal = ::inotify_add_watch(events, base.c_str(), IN_DELETE);
  const int helperEnd = ::inotify_add_watch(events, held.c_str(), IN_CLOSE_WRITE);
  ASSERT_GE(removal, 0);
  ASSERT_GE(helperEnd, 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const std::string heldPath = held.string();

  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    ::close(ready[0]);
    ExitCleanup::removeAtExit(homes.string());
    // The program exits only once its helper holds the file: its exit ends the helper, which on
    // a slow start could otherwise be ended before it opened anything.
    int opened[2];
    if (::pipe(opened) != 0) _exit(1);
    const pid_t helper = ::fork();
    if (helper == 0) {
      const int fd = ::open(heldPath.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) _exit(1);
      const pid_t self = ::getpid();
      testkit::writeAll(opened[1], &self, sizeof self);
      for (;;) ::pause();
    }
    ::close(opened[1]);
    const pid_t holding = readPid(opened[0]);
    testkit::writeAll(ready[1], &holding, sizeof holding);
    ::close(ready[1]);
    std::exit(0);
  }
  ::close(ready[1]);
  const pid_t helper = readPid(ready[0]);  // the helper holds the file open
  ::close(ready[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_GT(helper, 0);
  const bool outlived = running(helper);
  EXPECT_FALSE(outlived) << "the program left its helper running";
  if (outlived) ::kill(helper, SIGKILL);

  const std::string order = testkit::helperAndRemovalOrder(
      events, helperEnd, removal,
      [](std::string_view name) { return name == "homes"; });
  EXPECT_EQ(order, "helper ended; homes removed; ");
  EXPECT_FALSE(fs::exists(homes));
  reapAll();
  std::error_code ignored;
  fs::remove_all(base, ignored);
}

}  // namespace
