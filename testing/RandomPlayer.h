// A seeded random player for the assembled app, for tests: a seed gives a list of actions (taps on
// controls or points, typing, alert buttons, Back, background and foreground, messages the game
// page posts, time passing on the manual clock, one server reply at a time held, cut, answered
// 500, garbage or a refusal, the wallet's answers), the same list whatever the screen shows; each
// action is resolved against the screen when it is played. After every action the player checks
// the rules a player and the money rely on: each payment the page asked for gets at most one
// result (exactly one once everything is closed), no game order is charged twice by the servers'
// own records, the front window always offers a way back to the game, and every new screen
// passes the layout audit. An action list has a text form, one action a line, that reads back,
// so a failing run can be shrunk and replayed. What is app-specific (posting into the page, what
// counts as the game in front, when the network is idle, tapping inside web pages) comes from
// the owner as hooks. Not a scripted road: see LoginPlayer for that.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "testing/FakeWallet.h"
#include "testing/LayoutAudit.h"
#include "testing/LocalWorld.h"
#include "testing/UiDriver.h"

namespace testkit {

struct RandomAction {
  enum class Kind {
    TapControl,  // a: which of the visible, enabled controls
    TapPoint,    // a, b: where on the screen (thousandths of its width and height)
    Type,        // a: which text input; b: the text's kind; c: clear it first when odd
    Alert,       // a: which button of the front alert
    Back,        // the front navigation bar's back (or left) item
    Background,  // the app goes to the background
    Foreground,  // and comes back
    Trip,        // leaves for a moment (resigns active, becomes active again)
    Post,        // the page posts message a (with variant b)
    Advance,     // time passes: a picks how long
    Fault,       // the next reply of server a (path b) is faulty in way c
    Wallet,      // the wallet answers its last hand-off in way a
    WalletApp,   // the wallet app is installed (a even) or removed
    PageTap,     // a button or link of the front web page: a picks it
    LoginStep,   // the next move of a player who logs in
    PayStep,     // in the checkout, pay way a, then pay
    Escape,      // the player heads back to the game: it must be there within a few moves
  };
  Kind kind = Kind::TapControl;
  std::uint32_t a = 0, b = 0, c = 0;

  // "tap-control 12 0 0": one line, which parse() reads back; text after '#' is a comment.
  std::string text() const;
  static std::optional<RandomAction> parse(std::string_view line);
  bool operator==(const RandomAction&) const = default;
};

// The seed's actions: the same seed gives the same list.
std::vector<RandomAction> randomActions(std::uint64_t seed, std::size_t steps);
// One action a line; lines that do not read (blank, comments) are skipped.
std::string actionsText(const std::vector<RandomAction>& actions);
std::vector<RandomAction> parseActions(std::string_view text);

// A shorter list that still fails: drops runs of actions, halving the run length down to single
// actions, while `fails` holds, within `maxTries` calls of `fails`.
std::vector<RandomAction> shrinkActions(
    std::vector<RandomAction> actions,
    const std::function<bool(const std::vector<RandomAction>&)>& fails, std::size_t maxTries);

class RandomPlayer {
 public:
  struct Hooks {
    // Posts a message (a JSON text, or anything) from the game page; false when it did not go.
    std::function<bool(const std::string& message)> post;
    // How many payment results the page has received.
    std::function<std::size_t()> paymentResults;
    // Whether the game shows with nothing over it that takes the player's touches.
    std::function<bool()> gameInFront;
    // Whether the app has no request of its own out, beyond `held` replies the servers hold.
    std::function<bool(std::size_t held)> networkIdle;
    // Taps the n-th (modulo their number) button or link of the front web page; what it tapped.
    std::function<std::string(std::uint32_t n)> pageTap;
    // Called after each action is resolved, before the checks: one line for the log.
    std::function<void(const std::string& line)> log;
    // A fault already known and open in the product: the name of the one that a failure of
    // this kind and detail is, or empty. A known fault is logged, not failed; the play goes on
    // past it where it can (a layout finding, a payment's extra result or charge) and ends
    // where it cannot (the player stuck).
    std::function<std::string(const std::string& kind, const std::string& detail)> known;
  };

  struct Failure {
    std::string kind;    // "results", "double-charge", "stuck", "no-way-back", "layout", "english"
    std::string detail;
  };

  // Attaches to the world's servers (their reply filters) and the running app's UI.
  RandomPlayer(LocalWorld& world, UiDriver& ui, Hooks hooks);
  ~RandomPlayer();
  RandomPlayer(const RandomPlayer&) = delete;
  RandomPlayer& operator=(const RandomPlayer&) = delete;

  // Plays one action, lets the app settle and checks the rules; what the action did.
  std::string play(const RandomAction& action);
  // Ends the play: releases held replies, heads back to the game, lets every payment end, and
  // checks that each one got its result.
  void finish();
  const std::optional<Failure>& failure() const { return failure_; }
  // The play cannot go on: a failure, or a known fault that leaves nothing to play.
  bool ended() const { return failure_ || ended_; }
  // The money moved so far, by game order, as the servers recorded it (for failure messages).
  std::string ledger() const;

  // The world's Paylane order "local-n" for the n-th order string it hands out.
  static std::string paylaneOrderNumber(const std::string& orderText);

 private:
  struct Servers;

  std::string perform(const RandomAction& action);
  std::string tapControl(std::uint32_t n);
  std::string tapPoint(std::uint32_t x, std::uint32_t y);
  std::string type(const RandomAction& action);
  std::string alert(std::uint32_t n);
  std::string back();
  std::string post(std::uint32_t message, std::uint32_t variant);
  std::string advance(std::uint32_t n);
  std::string fault(const RandomAction& action);
  std::string walletAnswer(std::uint32_t way);
  std::string loginStep();
  std::string payStep(std::uint32_t way);
  std::string escape();

  // Runs the app after an action: its immediate work, then until the network is idle (bounded).
  void settle(double seconds = 0.2);
  void check(const RandomAction& action);
  // Fails the play, unless the fault is a known one (then false, and the play goes on when
  // `canGoOn`).
  bool fail(std::string kind, std::string detail, bool canGoOn = false);
  // Visible, enabled views that take a tap, front window first.
  std::vector<ui::View::Ptr> tappables() const;
  // The window in front that takes touches at the screen's centre.
  std::shared_ptr<ui::Window> coveringWindow() const;
  bool frontOffersControl() const;
  std::string screenName() const;
  // What the front window shows, in a line: its controller, and whether that controller's view
  // is in the window.
  std::string front() const;
  std::string englishText() const;
  bool tapAny(const std::string& text);
  std::string describeView(const ui::View::Ptr& view) const;

  LocalWorld& world_;
  UiDriver& ui_;
  Hooks hooks_;
  std::shared_ptr<Servers> servers_;
  FakeWallet wallet_;
  std::optional<FakeWallet::HandOff> handOff_;
  std::size_t pays_ = 0;
  std::size_t step_ = 0;
  double stuckSeconds_ = 0;
  std::size_t stuckSteps_ = 0;
  std::set<std::string> screens_;
  std::size_t extraResults_ = 0;           // results past one a payment, known and tolerated
  std::set<std::string> chargedTwice_;     // game orders already reported
  bool ended_ = false;
  std::optional<Failure> failure_;
};

}  // namespace testkit
