#include "gamesdk/SPayOrderHandler.h"

#include <chrono>

#include "gamesdk/SHUD.h"
#include "gamesdk/SHttpUtils.h"
#include "gamesdk/SLocalizedString.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Format.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"

void SPayOrderHandler::start() {
  SHUD::showWithStatus(SLocalizedStringOrKey("loading"));
  auto self = std::static_pointer_cast<SPayOrderHandler>(shared_from_this());
  SHttpUtils::requestWithPath(
      "order", params_,
      [self](const SRequestPtr&, const ns::Value& json) { self->didAnswer(json); },
      [self](const SRequestPtr&, const SErrorPtr& error) { self->didFail(error); });
}

void SPayOrderHandler::didAnswer(const ns::Value& json) {
  SHUD::dismiss();
  payOrder_ = std::make_shared<SPayOrder>(json);
  payOrder_->setPayInfo(payInfo_);
  const auto code = payOrder_->code();
  if (code == 0 && payOrder_->isFreePay()) {
    if (payOrder_->freePayCount() != "-1") {
      std::string notice = ns::format("您的免费充值还剩%@次", payOrder_->freePayCount());
      ns::dispatchMainAfter(std::chrono::duration_cast<ns::Duration>(
                                std::chrono::duration<double>(kFreePayNoticeDelay)),
                            [notice] { showAlert(notice); });
    }
    return;
  }
  if (code == 0) {
    if (auto delegate = delegate_.lock()) delegate->onCreatePayOrderSuccess(payOrder_);
    return;
  }
  showAlertWithTitle(payOrder_->title(), payOrder_->message().value_or(""),
                     SLocalizedStringOrKey(code == 30010 ? "continue_the_game" : "confirm"),
                     std::nullopt, std::static_pointer_cast<SPayOrderHandler>(shared_from_this()),
                     static_cast<long>(code));
}

void SPayOrderHandler::didFail(const SErrorPtr& error) {
  SHUD::dismiss();
  showAlertWithTitle(SLocalizedStringOrKey("hint"), error ? error->message().value_or("") : "",
                     SLocalizedStringOrKey("confirm"), std::nullopt, nullptr, 0);
}

void SPayOrderHandler::showAlertWithTitle(const std::string& title, const std::string& message,
                                          const std::optional<std::string>& cancel,
                                          const std::optional<std::string>& other,
                                          const std::shared_ptr<ui::AlertViewDelegate>& delegate,
                                          long tag) {
  std::vector<std::string> others;
  if (other) others.push_back(*other);
  auto alert = std::make_shared<ui::AlertView>(title, message, delegate, cancel, others);
  alert->setTag(tag);
  alert->show();
}

void SPayOrderHandler::alertViewClickedButtonAtIndex(ui::AlertView& alertView, long) {
  if (alertView.tag() != 30010) return;
  auto self = shared_from_this();
  std::optional<std::string> message = payOrder_ ? payOrder_->message() : std::nullopt;
  auto error = SError::errorWithCode(30010, message ? *message : std::string("充值关闭"));
  if (auto delegate = delegate_.lock()) delegate->onCreatePayOrderFailure(error);
}

void SPayOrderHandler::showAlert(const std::string& message) {
  auto window = ui::Application::sharedApplication()->keyWindow();
  auto root = window ? window->rootViewController() : nullptr;
  if (!root) return;
  auto alert = ui::AlertController::alertControllerWithTitle("提示", message,
                                                             ui::AlertControllerStyle::Alert);
  alert->addAction(
      ui::AlertAction::actionWithTitle("OK", ui::AlertActionStyle::Default, [](ui::AlertAction&) {
        auto key = ui::Application::sharedApplication()->keyWindow();
        if (auto presenter = key ? key->rootViewController() : nullptr)
          presenter->dismissViewControllerAnimated(true, nullptr);
      }));
  root->presentViewController(alert, true, nullptr);
}
