// A program started from a test as a user starts it: its arguments, the test's environment with
// some variables replaced, what it writes kept in two files. The test may signal it, and waits
// for its end within a generous real-time bound (a program still running then is killed and
// counts as not ended). Header only; Linux.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace testkit {

class ChildProgram {
 public:
  struct Ended {
    int status = -1;  // the exit status; -1 when it was killed by a signal or did not end in time
    std::string out;
    std::string err;
    bool has(const std::string& text) const {
      return out.find(text) != std::string::npos || err.find(text) != std::string::npos;
    }
  };

  // Starts args[0] (looked up on PATH when it has no "/"); `environment` entries ("NAME=value")
  // replace the inherited ones of that name. Its standard output and error go to files in
  // `folder`, its standard input is empty.
  ChildProgram(std::vector<std::string> args, const std::vector<std::string>& environment,
               const std::filesystem::path& folder)
      : out_(folder / "child-out.txt"), err_(folder / "child-err.txt") {
    std::vector<std::string> env = environment;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('=') + 1);
      bool replaced = false;
      for (const auto& mine : environment) replaced = replaced || mine.rfind(name, 0) == 0;
      if (!replaced) env.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProgram() {
    if (pid_ > 0) wait(std::chrono::seconds(0));
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool started() const { return pid_ > 0; }
  void signal(int number) {
    if (pid_ > 0) ::kill(pid_, number);
  }

  // Waits for its end, at most `limit` (then kills it); what it wrote either way.
  Ended wait(std::chrono::seconds limit) {
    Ended ended;
    if (pid_ > 0) {
      // Its process descriptor turns readable when it ends: no polling, no sleeping. Without one
      // (an old kernel) the wait is unbounded here and the test runner's own watcher bounds it.
      const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
      pollfd p{fd, POLLIN, 0};
      const bool inTime = fd < 0 || ::poll(&p, 1, static_cast<int>(limit.count() * 1000)) == 1;
      if (fd >= 0) ::close(fd);
      if (!inTime) ::kill(pid_, SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      if (inTime && WIFEXITED(status)) ended.status = WEXITSTATUS(status);
      pid_ = -1;
    }
    ended.out = slurp(out_);
    ended.err = slurp(err_);
    return ended;
  }

  // Runs a program to its end.
  static Ended run(std::vector<std::string> args, const std::vector<std::string>& environment,
                   const std::filesystem::path& folder, std::chrono::seconds limit) {
    ChildProgram child(std::move(args), environment, folder);
    return child.wait(limit);
  }

 private:
  static std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path out_;
  std::filesystem::path err_;
  pid_t pid_ = -1;
};

}  // namespace testkit
