/*
 * Drives a login verification from the request to the report to the delegate. start() sends the
 * request; didAnswer() and didFail() then either report at once or open an alert whose tag records
 * the case. alertViewClickedButtonAtIndex() acts on that tag, using loginVerify_ as the answer
 * left it. The delegate is held weakly, so a report to one that is gone does nothing.
 */
#include "gamesdk/SLoginVerifyHandler.h"

#include "gamesdk/SErrorPlatform.h"
#include "gamesdk/SHUD.h"
#include "gamesdk/SHttpUtils.h"
#include "gamesdk/SLocalizedString.h"
#include "gamesdk/SUtils.h"
#include "platform/foundation/ExitHook.h"
#include "platform/uikit/Application.h"

void SLoginVerifyHandler::start() {
  SHUD::showWithStatus(SLocalizedStringOrKey("verifying"));
  // The request's callbacks hold this strong reference, so the handler lives as long as they do.
  // shared_from_this() needs a handler already owned by a shared_ptr, so start() can't be called
  // from a constructor.
  auto self = std::static_pointer_cast<SLoginVerifyHandler>(shared_from_this());
  SHttpUtils::requestWithPath(
      "login", params_,
      [self](const SRequestPtr&, const ns::Value& json) { self->didAnswer(json); },
      [self](const SRequestPtr&, const SErrorPtr& error) { self->didFail(error); });
}

void SLoginVerifyHandler::didAnswer(const ns::Value& json) {
  SHUD::dismiss();
  // Stored before anything is shown or reported: alertTitle(), the success report and the later
  // tap read it.
  loginVerify_ = std::make_shared<SLoginVerify>(json);
  const auto code = loginVerify_->code();
  const std::string message = loginVerify_->message().value_or("");
  auto self = std::static_pointer_cast<SLoginVerifyHandler>(shared_from_this());
  if (code == 0) {
    callbackLoginSuccess();
  } else if (code == 30002) {
    const auto& update = loginVerify_->appUpdateInfo();
    std::optional<std::string> cancel;
    // A forced update offers no cancel button, so its only button is "update_now". A 30002 answer
    // without update details still gets both.
    if (!update || !update->isForce) cancel = SLocalizedStringOrKey("cancel");
    showAlertWithTitle(alertTitle(), message, cancel, SLocalizedStringOrKey("update_now"), self,
                       30002);
  } else {
    // The server's code becomes the tag, which is how 30001 finds its own case at the tap.
    showAlertWithTitle(alertTitle(), message, SLocalizedStringOrKey("confirm"), std::nullopt, self,
                       static_cast<long>(code));
  }
}

void SLoginVerifyHandler::didFail(const SErrorPtr& error) {
  SHUD::dismiss();
  // The retry tap sets isRetried_ and nothing clears it: the first failure offers a retry, a
  // failure after that goes straight to the delegate.
  if (isRetried_) {
    callbackLoginFailure(error);
    return;
  }
  showAlertWithTitle(SLocalizedStringOrKey("hint"), error ? error->message().value_or("") : "",
                     SLocalizedStringOrKey("retry"), std::nullopt,
                     std::static_pointer_cast<SLoginVerifyHandler>(shared_from_this()), kRetryTag);
}

std::string SLoginVerifyHandler::alertTitle() const {
  if (loginVerify_ && loginVerify_->title()) return *loginVerify_->title();
  return SLocalizedStringOrKey("hint");
}

void SLoginVerifyHandler::showAlertWithTitle(const std::string& title, const std::string& message,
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

void SLoginVerifyHandler::alertViewClickedButtonAtIndex(ui::AlertView& alertView,
                                                        long buttonIndex) {
  // The alert's delegate reference is weak; keep this handler while the tap is handled.
  auto self = shared_from_this();
  switch (alertView.tag()) {
    case kRetryTag:
      isRetried_ = true;
      start();
      break;
    case 30001:
      // Reported before the exit, as the delegate could not hear it afterwards.
      callbackLoginFailure(
          SErrorPlatform::getCustomError(loginVerify_ ? loginVerify_->message() : std::nullopt));
      ns::exitProcess(0);
    case 30002: {
      const auto& update = loginVerify_ ? loginVerify_->appUpdateInfo() : nullptr;
      const bool forced = update && update->isForce;
      // Index 0 means cancel only when the update is optional, and the login then goes on. With a
      // forced update index 0 is the update button, so it must open the address instead.
      if (buttonIndex == 0 && !forced) {
        callbackLoginSuccess();
      } else if (update && update->url) {
        SUtils::openWebAddress(*update->url);
      }
      break;
    }
    default:
      break;
  }
}

void SLoginVerifyHandler::callbackLoginSuccess() {
  if (auto delegate = delegate_.lock()) delegate->onLoginVerifySuccess(loginVerify_);
}

void SLoginVerifyHandler::callbackLoginFailure(const SErrorPtr& error) {
  if (auto delegate = delegate_.lock()) delegate->onLoginVerifyFailure(error);
}
