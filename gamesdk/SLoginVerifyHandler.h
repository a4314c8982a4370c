// Runs one login verification against the game SDK server ("login") and the alerts its answer
// asks for: one manual retry after a failed request, the update offer (30002), the stop order
// (30001, which ends the process) and any other server message. Reports to its delegate, the
// platform plugin. Main thread only; kept alive by the plugin while its alerts are open.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gamesdk/SError.h"
#include "gamesdk/SLoginVerify.h"
#include "platform/foundation/Object.h"
#include "platform/uikit/AlertView.h"

class SLoginVerifyHandlerDelegate {
 public:
  virtual ~SLoginVerifyHandlerDelegate() = default;
  virtual void onLoginVerifySuccess(const SLoginVerifyPtr& loginVerify) = 0;
  virtual void onLoginVerifyFailure(const SErrorPtr& error) = 0;
};

class SLoginVerifyHandler : public ns::Object, public ui::AlertViewDelegate {
 public:
  // Tag of the retry offer after a failed request.
  static constexpr long kRetryTag = -1000;

  // initWithParams:delegate:
  SLoginVerifyHandler(ns::Dictionary params, std::weak_ptr<SLoginVerifyHandlerDelegate> delegate)
      : params_(std::move(params)), delegate_(std::move(delegate)) {}
  std::string className() const override { return "SLoginVerifyHandler"; }

  const ns::Dictionary& params() const { return params_; }
  const SLoginVerifyPtr& loginVerify() const { return loginVerify_; }
  bool isRetried() const { return isRetried_; }

  // One verification request, with the status HUD shown while it runs.
  void start();

  void showAlertWithTitle(const std::string& title, const std::string& message,
                          const std::optional<std::string>& cancel,
                          const std::optional<std::string>& other,
                          const std::shared_ptr<ui::AlertViewDelegate>& delegate, long tag);
  void alertViewClickedButtonAtIndex(ui::AlertView& alertView, long buttonIndex) override;

  void callbackLoginSuccess();
  void callbackLoginFailure(const SErrorPtr& error);

 private:
  void didAnswer(const ns::Value& json);
  void didFail(const SErrorPtr& error);
  std::string alertTitle() const;

  ns::Dictionary params_;
  std::weak_ptr<SLoginVerifyHandlerDelegate> delegate_;
  SLoginVerifyPtr loginVerify_;
  bool isRetried_ = false;
};

using SLoginVerifyHandlerPtr = std::shared_ptr<SLoginVerifyHandler>;
