/*
 * Routes deliberate exits through one process-wide hook, which a recorder replaces while it lives
 * and then puts back.
 */
#include "platform/foundation/ExitHook.h"

#include <cstdlib>
#include <memory>

namespace ns {

namespace {

struct ExitState {
  std::mutex mutex;
  std::shared_ptr<ExitHook> hook;  // nullptr: std::exit
};

ExitState& state() {
  // Never deleted, so it stays usable while static destructors run during exit.
  static ExitState* s = new ExitState;
  return *s;
}

}  // namespace

void exitProcess(int code) {
  std::shared_ptr<ExitHook> hook;
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Sharing the hook keeps it alive and lets it run unlocked, so it may call setExitHook itself.
    hook = s.hook;
  }
  if (!hook) std::exit(code);
  (*hook)(code);
  throw ExitRequested{code};
}

ExitHook setExitHook(ExitHook hook) {
  auto& s = state();
  std::shared_ptr<ExitHook> replacement = hook ? std::make_shared<ExitHook>(std::move(hook)) : nullptr;
  std::lock_guard lock(s.mutex);
  auto previous = std::move(s.hook);
  s.hook = std::move(replacement);
  return previous ? *previous : ExitHook();
}

struct ExitRecorder::Codes {
  mutable std::mutex mutex;
  std::vector<int> codes;
};

ExitRecorder::ExitRecorder() : codes_(std::make_shared<Codes>()) {
  previous_ = setExitHook([codes = codes_](int code) {
    std::lock_guard lock(codes->mutex);
    codes->codes.push_back(code);
  });
}

// Overlapping recorders must end in reverse order of creation, or a finished one's hook is
// reinstalled.
ExitRecorder::~ExitRecorder() { setExitHook(std::move(previous_)); }

std::vector<int> ExitRecorder::codes() const {
  std::lock_guard lock(codes_->mutex);
  return codes_->codes;
}

}  // namespace ns
