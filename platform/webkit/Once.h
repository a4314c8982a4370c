// A completion that must run exactly once: a second call throws, and when every copy is dropped
// without a call, `dropped` gives the engine a cautious answer so the page never waits forever.
// Internal to platform/webkit.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/foundation/Exception.h"
#include "platform/foundation/Log.h"

namespace wk::detail {

template <class... Args>
std::function<void(Args...)> exactlyOnce(std::type_identity_t<std::function<void(Args...)>> answer,
                                         std::function<void()> dropped, std::string what) {
  struct State {
    std::function<void(Args...)> answer;
    std::function<void()> dropped;
    std::string what;
    bool called = false;
    ~State() {
      if (called || !dropped) return;
      ns::log("web view: " + what + " was never called; answering for it");
      dropped();
    }
  };
  auto state = std::make_shared<State>();
  state->answer = std::move(answer);
  state->dropped = std::move(dropped);
  state->what = std::move(what);
  return [state](Args... args) {
    if (state->called) {
      ns::Exception::raise("NSInternalInconsistencyException",
                           "completion handler passed to " + state->what + " was called more than once");
    }
    state->called = true;
    auto answer = std::move(state->answer);
    answer(std::forward<Args>(args)...);
  };
}

}  // namespace wk::detail
