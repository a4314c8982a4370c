#include "platformsdk/core/TQProviderWait.h"

#include <cstddef>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Timer.h"
#include "platform/uikit/Application.h"
#include "platformsdk/core/TQPayPlug.h"

namespace {

std::size_t urlsOpenedSoFar() {
  auto app = ui::Application::sharedApplication();
  return app ? app->openedURLs().size() : 0;
}

}  // namespace

struct TQProviderWait::State {
  // The URLs the app had opened at the hand-off, whether the player is away from the app now,
  // what to run when the answer never comes, and the grace timer while the player is back.
  std::size_t openedAtHandOff = 0;
  bool away = false;
  std::function<void()> silent;
  std::shared_ptr<ns::Object> resignObserver, activeObserver;
  std::shared_ptr<ns::Timer> grace;

  void stopGrace() {
    if (grace) grace->invalidate();
    grace.reset();
  }
  void clear() {
    if (resignObserver || activeObserver) {
      auto center = ns::NotificationCenter::defaultCenter();
      if (resignObserver) center->removeObserver(resignObserver.get());
      if (activeObserver) center->removeObserver(activeObserver.get());
      resignObserver.reset();
      activeObserver.reset();
    }
    stopGrace();
    silent = nullptr;
  }
};

TQProviderWait::TQProviderWait() : state_(std::make_shared<State>()) {}

TQProviderWait::~TQProviderWait() { stop(); }

bool TQProviderWait::isWaiting() const { return static_cast<bool>(state_->silent); }

void TQProviderWait::stop() { state_->clear(); }

void TQProviderWait::start(std::function<void()> silent) {
  stop();
  state_->openedAtHandOff = urlsOpenedSoFar();
  state_->away = false;
  state_->silent = std::move(silent);
  auto center = ns::NotificationCenter::defaultCenter();
  std::weak_ptr<State> weak = state_;
  state_->resignObserver =
      center->addObserver(std::string(ui::ApplicationWillResignActiveNotification), nullptr,
                          [weak](const ns::Notification&) {
                            auto state = weak.lock();
                            if (!state || !state->silent) return;
                            // Back to the wallet, perhaps to pay now: the answer may still come.
                            state->away = true;
                            state->stopGrace();
                          });
  state_->activeObserver = center->addObserver(
      std::string(ui::ApplicationDidBecomeActiveNotification), nullptr,
      [weak](const ns::Notification&) {
        auto state = weak.lock();
        if (!state || !state->silent || !state->away) return;
        state->away = false;
        // Only a hand-off to another app is waited out: leaving the app from one of the
        // provider's own pages means nothing, and such a page ends its payment itself.
        if (urlsOpenedSoFar() <= state->openedAtHandOff) return;
        if (TQPayPlug::providerShowsOwnPage()) return;
        state->stopGrace();
        state->grace = ns::Timer::scheduledTimer(ns::fromSeconds(kGrace), false, [weak] {
          auto state = weak.lock();
          if (!state) return;
          state->grace.reset();  // it has fired: nothing to invalidate
          if (TQPayPlug::providerShowsOwnPage()) return;  // its page came up meanwhile
          auto silent = std::move(state->silent);
          state->clear();
          if (silent) silent();
        });
      });
}
