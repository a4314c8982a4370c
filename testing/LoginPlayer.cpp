#include "testing/LoginPlayer.h"

#include <chrono>

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Utf16.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextField.h"
#include "testing/UiDriver.h"

namespace testkit {

namespace {

// Tries each view with the text until one takes the tap (the others lie off the screen).
bool tapAny(UiDriver& ui, const std::string& text) {
  for (const auto& view : ui.findAllByText(text))
    if (ui.tap(view)) return true;
  return false;
}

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

}  // namespace

LoginPlayer::LoginPlayer(std::string userName, std::string password, std::string subAccount,
                         Report report)
    : userName_(std::move(userName)),
      password_(std::move(password)),
      subAccount_(std::move(subAccount)),
      report_(std::move(report)) {}

void LoginPlayer::start() { schedule(); }

void LoginPlayer::schedule() {
  std::weak_ptr<LoginPlayer> weak = shared_from_this();
  ns::dispatchMainAfter(std::chrono::milliseconds(200), [weak] {
    if (auto me = weak.lock()) me->tick();
  });
}

// Picks the pay way's row, then taps pay.
bool LoginPlayer::payInCheckout(UiDriver& ui) {
  if (paid_ >= payWays_.size()) return false;
  ui::View::Ptr payButton;
  for (const auto& view : ui.findAllByText("立即支付"))
    if (view != lastPayButton_.lock()) payButton = view;
  if (!payButton) return false;
  const std::string& way = payWays_[paid_];
  if (!tapAny(ui, way) || !ui.tap(payButton)) return false;
  lastPayButton_ = payButton;
  ++paid_;
  report_("chose \"" + way + "\" in the checkout and tapped 立即支付");
  return true;
}

bool LoginPlayer::typeLogin() {
  UiDriver ui(UiDriver::Attached{});
  if (!tapAny(ui, "账号登录")) return false;
  auto name = fieldWithPlaceholder(ui, "请输入用户名");
  auto password = fieldWithPlaceholder(ui, "请输入密码");
  if (!typeInto(ui, name, userName_) || !typeInto(ui, password, password_)) return false;
  if (!tapAny(ui, "登录")) return false;
  report_("typed user name \"" + userName_ +
          "\" and a password into the login window and tapped login");
  return true;
}

void LoginPlayer::tick() {
  if (stopped_) return;
  UiDriver ui(UiDriver::Attached{});
  if (!picked_) {
    if (tapAny(ui, "我知道了")) {
      report_("closed the login notice");
    } else if (tapAny(ui, subAccount_)) {
      picked_ = true;
      report_("picked the sub-account \"" + subAccount_ + "\"");
    } else if (!typed_) {
      typed_ = typeLogin();
    }
  } else if (auto back = ui.findByText("返回游戏")) {
    std::string status;
    if (auto card = back->superview())
      for (const auto& sub : card->subviews())
        if (auto label = std::dynamic_pointer_cast<ui::Label>(sub)) status = label->text();
    if (ui.tap(back)) report_("closed the payment notice \"" + status + "\" (返回游戏)");
  } else {
    payInCheckout(ui);
  }
  schedule();
}

}  // namespace testkit
