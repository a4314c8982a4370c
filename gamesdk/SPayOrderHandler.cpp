#include "gamesdk/SPayOrderHandler.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "gamesdk/SHUD.h"
#include "gamesdk/SHttpUtils.h"
#include "gamesdk/SLocalizedString.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/ProcessWide.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Window.h"

namespace {

// The handlers whose failure alert waits for the player: the alert holds its delegate weakly, and
// the plugin lets go of a handler at its next payment, yet the tap must still report the order.
std::vector<std::shared_ptr<SPayOrderHandler>>& payOrderAlertsWaiting() {
  static auto& handlers = ns::processWide<std::vector<std::shared_ptr<SPayOrderHandler>>>();
  return handlers;
}

}  // namespace

void SPayOrderHandler::start() {
  SHUD::showWithStatus(SLocalizedStringOrKey("loading"));
  auto self = std::static_pointer_cast<SPayOrderHandler>(shared_from_this());
  auto request = SHttpUtils::requestWithPath(
      "order", params_,
      [self](const SRequestPtr& request, const ns::Value& json) { self->didAnswer(request, json); },
      [self](const SRequestPtr& request, const SErrorPtr& error) {
        self->didFail(request, error);
      });
  // The server that had the order speaks for it: a 3xx is an answer no one can read, never a
  // road to another address whose refusal would undo an order the server took.
  request->setFollowsRedirects(false);
}

void SPayOrderHandler::didAnswer(const SRequestPtr& request, const ns::Value& json) {
  // An error status is no answer, whatever its body: the server may have acted before it failed.
  const int status = request ? request->statusCode() : 0;
  if (status != 0 && (status < 200 || status > 299)) {
    endUnknown(SError::errorWithCode(status, ns::format("HTTP %d", status)));
    return;
  }
  // JSON that is not the envelope says neither yes nor no: unreadable, as a body that is no JSON.
  if (!SHttpEntityBase::isEnvelope(json)) {
    endUnknown(SError::errorWithCode(-1, "Parse error"));
    return;
  }
  SHUD::dismiss();
  payOrder_ = std::make_shared<SPayOrder>(json);
  payOrder_->setPayInfo(payInfo_);
  const auto code = payOrder_->code();
  if (code == 0) {
    if (payOrder_->isFreePay() && payOrder_->freePayCount() != "-1") {
      std::string notice = ns::format("您的免费充值还剩%@次", payOrder_->freePayCount());
      ns::dispatchMainAfter(std::chrono::duration_cast<ns::Duration>(
                                std::chrono::duration<double>(kFreePayNoticeDelay)),
                            [notice] { showAlert(notice); });
    }
    // Free or not, the plugin tells the game what became of the order.
    if (auto delegate = delegate_.lock()) delegate->onCreatePayOrderSuccess(payOrder_);
    return;
  }
  // A refusal always says something, to the player and to the game.
  std::optional<std::string> message = payOrder_->message();
  if (!message || message->empty()) message = code == 30010 ? "充值关闭" : "服务器错误";
  refusalAlert(payOrder_->title(), SError::errorWithCode(code, *message),
               SLocalizedStringOrKey(code == 30010 ? "continue_the_game" : "confirm"),
               static_cast<long>(code));
}

void SPayOrderHandler::didFail(const SRequestPtr& request, const SErrorPtr& error) {
  if (!request || !request->failedBeforeSending()) {
    endUnknown(error);
    return;
  }
  SHUD::dismiss();
  std::optional<std::string> message = error ? error->message() : std::nullopt;
  if (!message || message->empty()) message = "服务器错误";
  refusalAlert(SLocalizedStringOrKey("hint"),
               SError::errorWithCode(error ? error->code() : 0, *message),
               SLocalizedStringOrKey("confirm"), 0);
}

void SPayOrderHandler::endUnknown(const SErrorPtr& cause) {
  // Told on the status notice in place of the spinner; the game hears it at once, as from the
  // checkout, since no choice of the player's is waited for.
  SHUD::showInfoWithStatus(kOutcomeUnknown);
  if (auto delegate = delegate_.lock()) delegate->onCreatePayOrderUnknown(cause);
}

void SPayOrderHandler::refusalAlert(const std::string& title, const SErrorPtr& failure,
                                    const std::string& button, long tag) {
  failure_ = failure;
  auto self = std::static_pointer_cast<SPayOrderHandler>(shared_from_this());
  payOrderAlertsWaiting().push_back(self);
  showAlertWithTitle(title, failure->message().value_or(""), button, std::nullopt, self, tag);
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

void SPayOrderHandler::alertViewClickedButtonAtIndex(ui::AlertView&, long) {
  auto self = std::static_pointer_cast<SPayOrderHandler>(shared_from_this());
  auto& handlers = payOrderAlertsWaiting();
  handlers.erase(std::remove(handlers.begin(), handlers.end(), self), handlers.end());
  auto failure = std::move(failure_);
  if (!failure) return;
  if (auto delegate = delegate_.lock()) delegate->onCreatePayOrderFailure(failure);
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
