// Pipes and a child process for the crash tests: writing and reading a pipe whole, and running a
// check in a forked child that reports back a text (so the test process starts no threads of the
// stores and can go on forking writers safely). Header only; POSIX.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>

namespace testkit {

// Writes every byte or ends the (child) process with status 4.
inline void writeAll(int fd, const void* bytes, std::size_t size) {
  auto* p = static_cast<const char*>(bytes);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(4);
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

// Everything until the writer closes its end.
inline std::string readAll(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// Reads what a writer child sends on `fd` (a full pipe would stall it) and sends it `signal` once
// `spell` has passed after the first `workingBytes` bytes arrived: the kill falls into real work
// however slow the child's start is (a loaded machine, a sanitizer). Returns all the child wrote;
// the caller reaps it.
inline std::string drainThenSignal(int fd, pid_t pid, int signal, std::size_t workingBytes,
                                   std::chrono::milliseconds spell) {
  std::string stream;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool working = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    stream.append(buffer, static_cast<std::size_t>(n));
    if (!working && stream.size() >= workingBytes) {
      working = true;
      deadline = std::chrono::steady_clock::now() + spell;
    }
  }
  ::kill(pid, signal);
  return stream + readAll(fd);
}

// The text `check` gives, computed in a forked child; a child that dies fails the test.
inline std::string reportFromChild(const std::function<std::string()>& check) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::string report = check();
    writeAll(fds[1], report.data(), report.size());
#if defined(__SANITIZE_THREAD__)
    // Ends as a program does, so that the queues' workers are joined before the thread checker
    // looks for threads never joined.
    std::exit(0);
#else
    _exit(0);
#endif
  }
  ::close(fds[1]);
  std::string report = readAll(fds[0]);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "checker died";
  return report;
}

}  // namespace testkit
