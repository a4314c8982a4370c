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
  // what to run when the answer never comes, the grace timer while the player is back, and the
  // check for the provider's own page going while the player is back and it shows.
  std::size_t openedAtHandOff = 0;
  bool away = false;
  std::function<void()> silent;
  std::shared_ptr<ns::Object> resignObserver, activeObserver;
  std::shared_ptr<ns::Timer> grace, pageCheck;

  void stopTimers() {
    for (auto* timer : {&grace, &pageCheck}) {
      if (*timer) (*timer)->invalidate();
      timer->reset();
    }
  }
  void clear() {
    if (resignObserver || activeObserver) {
      auto center = ns::NotificationCenter::defaultCenter();
      if (resignObserver) center->removeObserver(resignObserver.get());
      if (activeObserver) center->removeObserver(activeObserver.get());
      resignObserver.reset();
      activeObserver.reset();
    }
    stopTimers();
    silent = nullptr;
  }

  // The player is back from the other app: the grace runs, unless the provider shows a page of
  // its own, which ends the payment itself; should that page go without ending it (it had handed
  // the order to the wallet), the grace runs from then on.
  static void playerBack(const std::weak_ptr<State>& weak) {
    auto state = weak.lock();
    if (!state || !state->silent) return;
    state->stopTimers();
    if (TQPayPlug::providerShowsOwnPage()) {
      state->pageCheck =
          ns::Timer::scheduledTimer(ns::fromSeconds(kPageCheck), true, [weak] {
            auto state = weak.lock();
            if (state && !TQPayPlug::providerShowsOwnPage()) playerBack(weak);
          });
      return;
    }
    state->grace = ns::Timer::scheduledTimer(ns::fromSeconds(kGrace), false, [weak] {
      auto state = weak.lock();
      if (!state) return;
      state->grace.reset();  // it has fired: nothing to invalidate
      // Its page came up meanwhile: that page ends the payment, or the grace starts again once
      // it has gone.
      if (TQPayPlug::providerShowsOwnPage()) {
        playerBack(weak);
        return;
      }
      auto silent = std::move(state->silent);
      state->clear();
      if (silent) silent();
    });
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
                            state->stopTimers();
                          });
  state_->activeObserver = center->addObserver(
      std::string(ui::ApplicationDidBecomeActiveNotification), nullptr,
      [weak](const ns::Notification&) {
        auto state = weak.lock();
        if (!state || !state->silent || !state->away) return;
        state->away = false;
        // Only a hand-off to another app is waited out: leaving the app from one of the
        // provider's own pages without handing anything over means nothing.
        if (urlsOpenedSoFar() <= state->openedAtHandOff) return;
        State::playerBack(weak);
      });
}
