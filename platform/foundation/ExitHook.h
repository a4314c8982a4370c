// Ending the process on purpose (the system's exit(0) after a refusal or an "exit" button) goes
// through a replaceable hook, so tests can see the exit instead of losing the test process.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ns {

using ExitHook = std::function<void(int code)>;

// Thrown by exitProcess when the installed hook returns: it unwinds the caller, which must not go
// on as if the process had ended. Deliberately not a std::exception, so handlers for ordinary
// failures do not swallow it.
struct ExitRequested {
  int code;
};

// Calls the hook (std::exit by default); never returns.
[[noreturn]] void exitProcess(int code);
// Installs `hook` (nullptr: std::exit) and returns the previous one (nullptr for the default).
ExitHook setExitHook(ExitHook hook);

// Records exit codes while it exists; exitProcess then throws ExitRequested.
class ExitRecorder {
 public:
  ExitRecorder();
  ~ExitRecorder();
  ExitRecorder(const ExitRecorder&) = delete;
  ExitRecorder& operator=(const ExitRecorder&) = delete;

  std::vector<int> codes() const;

 private:
  struct Codes;
  std::shared_ptr<Codes> codes_;
  ExitHook previous_;
};

}  // namespace ns
