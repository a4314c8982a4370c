#include "testing/LoginPlayer.h"

#include <chrono>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Utf16.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextField.h"
#include "testing/UiDriver.h"

namespace testkit {

namespace {

// The first view with the text that a touch would reach (the others lie off the screen or
// under a window in front).
ui::View::Ptr reachable(UiDriver& ui, const std::string& text) {
  for (const auto& view : ui.findAllByText(text))
    if (ui.canTap(view)) return view;
  return nullptr;
}

bool tapAny(UiDriver& ui, const std::string& text) { return ui.tap(reachable(ui, text)); }

std::shared_ptr<ui::TextField> fieldWithPlaceholder(UiDriver& ui, const std::string& placeholder) {
  return std::dynamic_pointer_cast<ui::TextField>(ui.findFirst([&](const ui::View& v) {
    auto f = dynamic_cast<const ui::TextField*>(&v);
    return f && f->placeholder() == placeholder;
  }));
}

// Focuses the field, clears what it holds and types the text key by key.
bool typeInto(UiDriver& ui, const std::shared_ptr<ui::TextField>& field, const std::string& text) {
  if (!field || !ui.tap(field)) return false;
  ui.deleteBackward(static_cast<int>(ns::utf16::length(field->text())));
  return ui.type(text);
}

// The visible buttons with the title (a button's own title label is not one of them).
std::vector<ui::View::Ptr> buttons(UiDriver& ui, const std::string& title) {
  std::vector<ui::View::Ptr> found;
  for (const auto& view : ui.findAllByText(title))
    if (auto button = std::dynamic_pointer_cast<ui::Button>(view);
        button && button->currentTitle() == title)
      found.push_back(view);
  return found;
}

// The text of the notice card's status label (the card holds the "返回游戏" button).
std::string noticeStatus(const ui::View::Ptr& back) {
  auto card = back ? back->superview() : nullptr;
  if (!card) return std::string();
  for (const auto& sub : card->subviews())
    if (auto label = std::dynamic_pointer_cast<ui::Label>(sub)) return label->text();
  return std::string();
}

}  // namespace

LoginPlayer::LoginPlayer(std::string userName, std::string password, std::string subAccount,
                         Report report)
    : userName_(std::move(userName)),
      password_(std::move(password)),
      subAccount_(std::move(subAccount)),
      report_(std::move(report)) {}

void LoginPlayer::setPayWays(const std::vector<std::string>& payWays) {
  payments_.clear();
  for (const auto& way : payWays) payments_.push_back(Payment{way});
}

void LoginPlayer::start() { schedule(); }

void LoginPlayer::schedule() {
  std::weak_ptr<LoginPlayer> weak = shared_from_this();
  ns::dispatchMainAfter(std::chrono::milliseconds(200), [weak] {
    if (auto me = weak.lock()) me->tick();
  });
}

bool LoginPlayer::screen(const std::string& name, const ui::View::Ptr& shown) {
  return !keep_ || keep_(name, shown);
}

bool LoginPlayer::typeLogin(UiDriver& ui) {
  if (!tapAny(ui, "账号登录")) return false;
  auto name = fieldWithPlaceholder(ui, "请输入用户名");
  auto password = fieldWithPlaceholder(ui, "请输入密码");
  if (!typeInto(ui, name, userName_) || !typeInto(ui, password, password_)) return false;
  auto login = reachable(ui, "登录");
  if (!login) return false;
  if (!screen("login-window", login)) return false;  // typed again at the next look
  if (!ui.tap(login)) return false;
  report_("typed user name \"" + userName_ +
          "\" and a password into the login window and tapped login");
  return true;
}

// The real-name form the first login of an unverified account asks for.
bool LoginPlayer::fillRealName(UiDriver& ui) {
  auto name = fieldWithPlaceholder(ui, "请输入真实姓名");
  auto card = fieldWithPlaceholder(ui, "请输入身份证号");
  if (!name || !card || name->window() == nullptr) return false;
  if (!typeInto(ui, name, "张三") || !typeInto(ui, card, "110101199003070011")) return false;
  auto submit = reachable(ui, "提交认证");
  if (!submit || !screen("real-name", submit)) return false;
  if (!ui.tap(submit)) return false;
  report_("filled in the real-name form and tapped 提交认证");
  return true;
}

// Sets the wallet as the payment wants it, picks the pay way's row, then taps pay.
bool LoginPlayer::payInCheckout(UiDriver& ui) {
  if (paid_ >= payments_.size()) return false;
  ui::View::Ptr payButton;
  for (const auto& view : buttons(ui, "立即支付"))
    if (view != lastPayButton_.lock()) payButton = view;
  if (!payButton) return false;
  // A person takes a moment between payments (the payment SDK refuses a second order within 2 s).
  auto now = ns::Clock::current()->now();
  if (lastPayTap_ && now - *lastPayTap_ < std::chrono::milliseconds(2500)) return false;
  const Payment& payment = payments_[paid_];
  if (!tapAny(ui, payment.payWay)) return false;
  if (!screen("checkout", payButton)) return false;
  if (payment.wallet == Payment::Wallet::Installed && !FakeWallet::installed()) {
    FakeWallet::install();
    report_("the wallet app is installed");
  } else if (payment.wallet == Payment::Wallet::Missing && FakeWallet::installed()) {
    FakeWallet::remove();
    report_("the wallet app is not installed");
  }
  wallet_.takeHandOff();  // hand-offs of earlier payments are not answered again
  if (!ui.tap(payButton)) return false;
  lastPayButton_ = payButton;
  lastPayTap_ = ns::Clock::current()->now();
  ++paid_;
  report_("chose \"" + payment.payWay + "\" in the checkout and tapped 立即支付");
  return true;
}

// Closes the result notice once it shows the outcome (not while a payment is still checked).
bool LoginPlayer::closeNotice(UiDriver& ui) {
  auto found = buttons(ui, "返回游戏");
  if (found.empty()) return false;
  auto back = found.front();
  std::string status = noticeStatus(back);
  if (status == "支付中...") return true;
  if (!screen("result-notice", back)) return true;  // closed at a later look
  if (ui.tap(back)) report_("closed the payment notice \"" + status + "\" (返回游戏)");
  return true;
}

void LoginPlayer::userCentre(UiDriver& ui) {
  auto button = ui.findByClassName("KPTHelperBtn");
  auto window = button ? button->window() : nullptr;
  if (!window) return;
  // Docked at an edge, half the button lies off the screen: a person taps the half that shows.
  cg::Rect shown =
      cg::RectIntersection(button->convertRectToView(button->bounds(), window), window->bounds());
  if (shown.size.width <= 0 || shown.size.height <= 0) return;
  cg::Point point{cg::RectGetMidX(shown), cg::RectGetMidY(shown)};
  auto hit = window->hitTest(point, nullptr);
  if (!hit || (hit != button && !hit->isDescendantOfView(button.get()))) return;
  std::size_t windows = ui.visibleWindows().size();
  if (!ui.tapAt(point, window)) return;
  userCentreTapped_ = true;
  if (ui.visibleWindows().size() > windows) {
    report_("tapped the floating button: the user centre opened");
    userCentreOpen_ = true;
    userCentreOpened_ = true;
    return;
  }
  screen("user-centre", button);
  report_("tapped the floating button: no user centre opens");
  userCentreFinished();
}

void LoginPlayer::userCentreFinished() {
  if (userCentreDone_) userCentreDone_();
  // The account switch that follows asks for a new login.
  typed_ = false;
  picked_ = false;
}

bool LoginPlayer::webPage(UiDriver& ui) {
  auto page = ui.findByClassName("UIWebView");
  if (!page) return false;
  if (page == lastWebPage_.lock()) {
    if (!tapInPage_) return false;
    // The cashier pays when its button is tapped; a tap before its bridge was ready did nothing.
    if (tap_("确认付款") && !tappedInPage_) {
      tappedInPage_ = true;
      report_("tapped 确认付款 in the cashier page");
    }
    return true;
  }
  const std::string& way = payments_.empty() || paid_ == 0 ? "" : payments_[paid_ - 1].payWay;
  const bool weChat = way == "微信";
  if (!screen(weChat ? "wechat-page" : "cashier", page)) return true;  // not painted yet
  lastWebPage_ = page;
  tapInPage_ = !weChat && tap_;
  tappedInPage_ = false;
  if (weChat) {
    // Paying happens in WeChat; coming back to the app ends the page.
    auto app = ui::Application::sharedApplication();
    app->resignActive();
    app->becomeActive();
    report_("left for WeChat from its pay page and came back");
  } else {
    report_("the payment provider's cashier page shows");
  }
  return true;
}

void LoginPlayer::tick() {
  if (stopped_) return;
  UiDriver ui(UiDriver::Attached{});
  if (!picked_) {
    if (fillRealName(ui)) {
    } else if (tapAny(ui, "我知道了")) {
      report_("closed the login notice");
    } else if (auto row = reachable(ui, subAccount_)) {
      // Picked once the keeper has the list (a later look when it is not at rest yet).
      if (screen("sub-accounts", row) && ui.tap(row)) {
        picked_ = true;
        ++logins_;
        report_("picked the sub-account \"" + subAccount_ + "\"");
      }
    } else if (!typed_) {
      typed_ = typeLogin(ui);
    }
  } else if (userCentreOpen_) {
    // Leaves the user centre by its home's back button, once its screen is kept. The player
    // looks at the home when its account summary has come (or after five seconds without it).
    auto back = buttons(ui, "返回");
    auto summary = ui.findFirst([](const ui::View& v) {
      auto label = dynamic_cast<const ui::Label*>(&v);
      return label && label->text().rfind("账号：", 0) == 0;
    });
    const bool loaded = summary || ++userCentreLooks_ >= 25;
    if (!back.empty() && loaded && !userCentreKept_) userCentreKept_ = screen("user-centre", back.front());
    if (!back.empty() && userCentreKept_ && ui.tap(back.front())) {
      userCentreOpen_ = false;
      report_("closed the user centre (返回)");
      userCentreFinished();
    }
  } else if (auto handOff = wallet_.takeHandOff(); handOff && paid_ > 0) {
    const std::string& status = payments_[paid_ - 1].walletStatus;
    report_("the wallet app took the order and answers " + status +
            " through the app's safepay return");
    FakeWallet::answer(*handOff, status, status == "9000" ? "支付成功" : "未支付");
  } else if (closeNotice(ui)) {
  } else if (webPage(ui)) {
  } else if (payInCheckout(ui)) {
  } else if (!userCentreTapped_ && !payments_.empty() && paid_ >= payments_.size() &&
             buttons(ui, "立即支付").empty()) {
    userCentre(ui);
  }
  schedule();
}

}  // namespace testkit
