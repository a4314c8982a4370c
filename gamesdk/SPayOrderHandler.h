// Runs one order request against the game SDK server ("order"): a free order only shows how many
// free top-ups remain, a refusal shows the server's message (30010 then reports a pay failure),
// and an accepted order goes to the delegate, the platform plugin, for the checkout. Main thread
// only; kept alive by the plugin and by its own request.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gamesdk/SError.h"
#include "gamesdk/SPayOrder.h"
#include "platform/foundation/Object.h"
#include "platform/uikit/AlertView.h"

class SPayOrderHandlerDelegate {
 public:
  virtual ~SPayOrderHandlerDelegate() = default;
  virtual void onCreatePayOrderSuccess(const SPayOrderPtr& order) = 0;
  virtual void onCreatePayOrderFailure(const SErrorPtr& error) = 0;
};

class SPayOrderHandler : public ns::Object, public ui::AlertViewDelegate {
 public:
  // How long after a free order's answer its notice shows, in seconds.
  static constexpr double kFreePayNoticeDelay = 1.5;

  // initWithParams:delegate:, for the game's payment `payInfo`, which the answered order carries.
  SPayOrderHandler(ns::Dictionary params, std::weak_ptr<SPayOrderHandlerDelegate> delegate,
                   SPayInfoPtr payInfo = nullptr)
      : params_(std::move(params)), delegate_(std::move(delegate)), payInfo_(std::move(payInfo)) {}
  std::string className() const override { return "SPayOrderHandler"; }

  const ns::Dictionary& params() const { return params_; }
  const SPayOrderPtr& payOrder() const { return payOrder_; }

  void start();

  void showAlertWithTitle(const std::string& title, const std::string& message,
                          const std::optional<std::string>& cancel,
                          const std::optional<std::string>& other,
                          const std::shared_ptr<ui::AlertViewDelegate>& delegate, long tag);
  void alertViewClickedButtonAtIndex(ui::AlertView& alertView, long buttonIndex) override;
  // The free-payment notice, on the key window's root controller.
  static void showAlert(const std::string& text);

 private:
  void didAnswer(const ns::Value& json);
  void didFail(const SErrorPtr& error);

  ns::Dictionary params_;
  std::weak_ptr<SPayOrderHandlerDelegate> delegate_;
  SPayOrderPtr payOrder_;
  SPayInfoPtr payInfo_;
};

using SPayOrderHandlerPtr = std::shared_ptr<SPayOrderHandler>;
