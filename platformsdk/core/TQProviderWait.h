// The wait for a payment provider that handed an order to another app (the wallet): once the
// player has left for that app and come back, and no answer has come within kGrace on the loop's
// clock, the wait runs its block once: the money may have moved, so the payment's outcome is
// unknown. The grace counts only while the player is in this app: leaving again stops it, and the
// next return starts it afresh, so a player who goes back to the wallet to pay is not cut short.
// The provider's own pages inside this app end their payments themselves: while one shows
// (TQPayPlug::providerShowsOwnPage) the wait never runs out, and when it goes without ending the
// payment (its page had handed the order to the wallet) the grace starts then, the player being
// back. Shared by the checkout's order and the user centre's top-ups; not a result router (the
// plug delivers answers). Main thread only.
#pragma once

#include <functional>
#include <memory>

class TQProviderWait {
 public:
  // Seconds after the player came back before the answer counts as never coming.
  static constexpr double kGrace = 3;
  // How often, on the loop's clock, a player back in the app is checked for the provider's own
  // page having gone.
  static constexpr double kPageCheck = 0.25;

  TQProviderWait();
  ~TQProviderWait();
  TQProviderWait(const TQProviderWait&) = delete;
  TQProviderWait& operator=(const TQProviderWait&) = delete;

  // Starts waiting from now (the hand-off): `silent` runs once if the wait ends without `stop`.
  // A wait already running is replaced.
  void start(std::function<void()> silent);
  // The answer came, or the payment ended otherwise: `silent` will not run.
  void stop();
  bool isWaiting() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};
