#include "testing/ExitCleanup.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace testkit {

namespace {

struct ExitFolders {
  std::mutex mutex;
  pid_t owner = 0;
  std::vector<std::string> folders;
};

// Lives for the process: the exit handler reads it after static objects may have gone.
ExitFolders& exitFolders() {
  static auto* folders = new ExitFolders();
  return *folders;
}

void removeExitFolders() {
  auto& registry = exitFolders();
  std::vector<std::string> folders;
  {
    std::lock_guard lock(registry.mutex);
    if (registry.owner != ::getpid()) return;
    folders.swap(registry.folders);
  }
  ExitCleanup::endDescendants();
  for (const auto& folder : folders) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
}

std::function<void(const std::vector<pid_t>&)>& roundHook() {
  static auto* hook = new std::function<void(const std::vector<pid_t>&)>();
  return *hook;
}

// Whether a process whose first thread shows it ended has other threads still running: the
// first thread of a process shows as a zombie from its own end until the last of its threads has
// gone (a process on its way out, or one whose first thread ended alone), and those threads may
// still write.
bool threadsRun(const char* pid) {
  DIR* tasks = ::opendir(("/proc/" + std::string(pid) + "/task").c_str());
  if (!tasks) return false;
  bool others = false;
  while (dirent* task = ::readdir(tasks))
    if (task->d_name[0] != '.' && std::strcmp(task->d_name, pid) != 0) others = true;
  ::closedir(tasks);
  return others;
}

}  // namespace

void ExitCleanup::setRoundHookForTesting(std::function<void(const std::vector<pid_t>& found)> hook) {
  roundHook() = std::move(hook);
}

void ExitCleanup::removeAtExit(const std::string& folder) {
  auto& registry = exitFolders();
  std::lock_guard lock(registry.mutex);
  if (registry.owner != ::getpid()) {
    // The first folder of this process (a forked child starts over with none of its parent's).
    if (registry.owner == 0) std::atexit(removeExitFolders);
    registry.owner = ::getpid();
    registry.folders.clear();
  }
  registry.folders.push_back(folder);
}

std::vector<pid_t> ExitCleanup::runningDescendants() {
  std::multimap<pid_t, pid_t> children;  // parent -> child, of the processes that still run
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* entry = ::readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(entry->d_name, &end, 10);
      if (pid <= 0 || *end != '\0') continue;
      std::ifstream in("/proc/" + std::string(entry->d_name) + "/stat");
      std::string line;
      if (!std::getline(in, line)) continue;  // ended meanwhile
      // "pid (name) state ppid ...": the name may hold spaces and brackets.
      const auto close = line.rfind(')');
      if (close == std::string::npos || close + 4 >= line.size()) continue;
      const char state = line[close + 2];
      if ((state == 'Z' || state == 'X' || state == 'x') && !threadsRun(entry->d_name)) continue;
      const long parent = std::strtol(line.c_str() + close + 4, nullptr, 10);
      children.emplace(static_cast<pid_t>(parent), static_cast<pid_t>(pid));
    }
    ::closedir(proc);
  }
  std::vector<pid_t> found;
  std::vector<pid_t> queue{::getpid()};
  while (!queue.empty()) {
    const pid_t parent = queue.back();
    queue.pop_back();
    auto [from, to] = children.equal_range(parent);
    for (auto it = from; it != to; ++it) {
      found.push_back(it->second);
      queue.push_back(it->second);
    }
  }
  return found;
}

void ExitCleanup::endDescendants() {
  // A process whose parent is ended before it is handed to this one, not to init, so that the
  // next round still finds it.
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  for (int round = 0; round < 1000; ++round) {
    const auto left = runningDescendants();
    if (left.empty()) return;
    if (roundHook()) roundHook()(left);
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace testkit
