// A seeded random player for the assembled app, for tests: a seed gives a list of actions (taps on
// controls or points, typing, alert buttons, Back, background and foreground, trips out of the
// app short or long, messages the game page posts, time passing on the manual clock, one server
// reply at a time held, cut, answered 500, garbage or a refusal, the wallet's answers, trips to
// WeChat from its pay page, paying there or not), the same list whatever the screen shows; each
// action is resolved against the screen when it is played. The world's money is modelled from
// what reached the servers and what the player did in the wallet, the web cashier and WeChat.
// After every action the player checks the rules a player and the money rely on: each payment
// the page asked for gets at most one result (exactly one once everything is closed), and each
// order the checkout took exactly one; no game order is charged twice, nor sent for payment again
// once its outcome may be unknown; an order whose money moved, or may have, is never reported
// failed or cancelled (paid or unknown only), and unknown only where money could have moved; the
// front window always offers a way back to the game, and every new screen at rest passes the
// layout audit. An action list has a text form, one action a line, that reads back, so a failing
// run can be shrunk and replayed. What is app-specific (posting into the page, what counts as the
// game in front, when the network is idle, tapping inside web pages, the checkout's results by
// order) comes from the owner as hooks. Not a scripted road: see LoginPlayer for that.
#pragma once

#include <chrono>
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

#include "platform/foundation/Object.h"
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
    Trip,        // leaves the app (resigns active) and comes back, at once or after a while (a, b)
    Post,        // the page posts message a (with variant b)
    Advance,     // time passes: a picks how long
    Fault,       // the next reply of server a (path b) is faulty in way c
    Wallet,      // the wallet answers its last hand-off in way a, maybe after the player came
                 // back without an answer and went to it again
    WalletApp,   // the wallet app is installed (a even) or removed
    PageTap,     // a button or link of the front web page: a picks it
    LoginStep,   // the next move of a player who logs in
    PayStep,     // a purchase: pay way a in the checkout (the page asks for one first when none
                 // shows), then pay; unless b says to stay, on to WeChat from its page, or a tap
                 // in the web cashier (b picks it)
    Escape,      // the player heads back to the game: it must be there within a few moves
    WeChat,      // from the WeChat pay page, to WeChat and back: pays there in way a, away for b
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

// One result of the checkout, naming the game order it is for.
struct OrderResult {
  enum class Outcome { Paid, Unknown, Cancelled, Failed };
  std::string order;
  Outcome outcome = Outcome::Failed;
  std::string message;
};

class RandomPlayer {
 public:
  struct Hooks {
    // Posts a message (a JSON text, or anything) from the game page; false when it did not go.
    std::function<bool(const std::string& message)> post;
    // How many payment results the page has received.
    std::function<std::size_t()> paymentResults;
    // Whether the game shows with nothing over it that takes the player's touches.
    std::function<bool()> gameInFront;
    // Whether the app has nothing in flight that a player would wait for (every request of its
    // SDKs, a web view's load), beyond the `held` replies the servers hold back: the player waits
    // for these after each action, and calls no screen stuck while one is out, held or not.
    std::function<bool(std::size_t held)> networkIdle;
    // What the app has in flight that the player waits for, an item each (a request's address,
    // a page that loads): named when a wait for an idle app reaches its bound.
    std::function<std::vector<std::string>()> inFlight;
    // Whether a login window is up: the login is not done. The player's login steps wait for its
    // next screen while it is. Unset: whenever the game is not in front.
    std::function<bool()> loginShows;
    // Taps the n-th (modulo their number) button or link of the front web page.
    struct PageTap {
      std::string did;         // for the log
      std::string tapped;      // the text of what was tapped; empty when nothing was
      bool cashier = false;    // the page is the payment provider's web cashier
      bool finished = false;   // the tap ended the cashier page with its answer
    };
    std::function<PageTap(std::uint32_t n)> pageTap;
    // The scheme the app's return URL comes back by (the wallet answers through it).
    std::function<std::string()> returnScheme;
    // Whether the WeChat pay page shows: leaving the app now is going to WeChat.
    std::function<bool()> weChatPage;
    // What the checkout was asked to pay, by game order, and every result it gave, in order.
    std::function<std::vector<std::string>()> checkoutOrders;
    std::function<std::vector<OrderResult>()> checkoutResults;
    // Called after each action is resolved, before the checks: one line for the log.
    std::function<void(const std::string& line)> log;
    // A fault already known and open in the product: the name of the one that a failure of
    // this kind and detail is, or empty. A known fault is logged, not failed; the play goes on
    // past it where it can (a layout finding, a payment's extra result or charge) and ends
    // where it cannot (the player stuck).
    std::function<std::string(const std::string& kind, const std::string& detail)> known;
  };

  struct Failure {
    // "results", "double-charge", "charged-again", "outcome", "stuck", "no-way-back", "layout",
    // "english", "busy" (the app never came to rest)
    std::string kind;
    std::string detail;
  };

  // Attaches to the world's servers (their reply filters) and the running app's UI.
  RandomPlayer(LocalWorld& world, UiDriver& ui, Hooks hooks);
  ~RandomPlayer();
  RandomPlayer(const RandomPlayer&) = delete;
  RandomPlayer& operator=(const RandomPlayer&) = delete;

  // Every reply of the world's servers comes this much later in real time, as on a machine with
  // every core busy: the same list plays the same.
  void setReplyDelay(std::chrono::milliseconds delay);
  // How long, in real time, the player waits for the app to come to rest before it fails the
  // play ("busy"). The default is far above what the busiest machine needs, so that an app that
  // never rests is caught and a slow machine is not.
  static constexpr std::chrono::seconds kBusyBound{120};
  void setBusyBound(std::chrono::seconds bound);
  // How many of the player's waits for an idle app ran into the busy bound: the first one ends
  // the play, so one at most (a play that has ended waits for nothing more).
  std::size_t waitsOverBound() const { return waitsOverBound_; }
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
  // The front alert answered by its cancel (its first button when it has none).
  std::string cancelAlert();
  std::string back();
  std::string post(std::uint32_t message, std::uint32_t variant);
  std::string advance(std::uint32_t n);
  // Moves the app's clock by `seconds`, waiting at each deadline for what the app is doing.
  void pass(double seconds);
  std::string fault(const RandomAction& action);
  std::string walletAnswer(std::uint32_t way);
  std::string walletApp(std::uint32_t way);
  std::string trip(std::uint32_t way, std::uint32_t away);
  std::string weChat(std::uint32_t way, std::uint32_t away);
  std::string pageTap(std::uint32_t n);
  // What a tap in a web page did to the money: on the cashier, its order may now be paid.
  std::string notePageTap(const Hooks::PageTap& tap);
  // The wallet's hand-offs since the last look: each order handed over may now be paid there.
  void noteHandOffs();
  // The checkout's new results against the money the world saw moving.
  void checkOutcomes();
  // What the login window offers the player now (nothing, when its next screen is not there yet).
  enum class LoginScreen { None, RealName, Notice, SubAccount, Panel, PasswordTab };
  LoginScreen loginScreen() const;
  bool loginShows() const;
  std::string loginStep();
  std::string payStep(const RandomAction& action);
  std::string escape();

  // Runs the app with its clock standing still until it is idle: nothing in flight that a player
  // waits for (beyond the held replies) and nothing queued. However long that takes in real time,
  // the app's clock sees none of it, so that a list plays the same on a quiet machine and on a
  // busy one. An app still busy after the busy bound fails the play, naming what it had in
  // flight (false; once the play has ended, calls only run what is queued).
  bool quiesce();
  // Moves the clock in ticks, the app idle after each one.
  void tick(double seconds);
  // Runs the app after an action: idle, then `seconds` on the clock in idle ticks.
  void settle(double seconds = 0.2);
  // Idle ticks until `done` or `seconds` on the clock.
  bool waitFor(const std::function<bool()>& done, double seconds);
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
  // Watches the app leave: from the WeChat pay page, that is going to WeChat.
  std::shared_ptr<ns::Object> resignObserver_;
  // What the player does in WeChat on the next trip there: pays, and the platform server knows
  // after that many polls.
  bool payInWeChat_ = false;
  // The web cashier offers the wallet by its own link.
  bool cashierWalletLink_ = false;
  int weChatKnownAfter_ = 0;
  std::size_t outcomesSeen_ = 0;
  std::map<std::string, int> resultsByOrder_;
  std::size_t pays_ = 0;
  std::size_t step_ = 0;
  double stuckSeconds_ = 0;
  std::chrono::seconds busyBound_ = kBusyBound;
  std::size_t waitsOverBound_ = 0;
  // The login screen the player's last login move was made on, while its login steps follow one
  // another: the next one waits for the window to go on from it.
  LoginScreen loginMove_ = LoginScreen::None;
  std::size_t stuckSteps_ = 0;
  std::set<std::string> screens_;
  std::size_t extraResults_ = 0;           // results past one a payment, known and tolerated
  std::set<std::string> chargedTwice_;     // game orders already reported
  bool ended_ = false;
  std::optional<Failure> failure_;
};

}  // namespace testkit
