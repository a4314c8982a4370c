// Runs one order request against the game SDK server ("order"): an accepted order goes to the
// delegate, the platform plugin (which opens the checkout, or reports a free order or a web
// payment), and a free one also shows how many free top-ups remain; a refusal, or a request that
// never left the device, shows why in an alert, and its tap reports the failure to the delegate.
// An answer lost or unreadable after the server may have taken the request (a dropped connection,
// a time-out, an error status, a 3xx, which the order never follows, a body that is no JSON or
// JSON that is not the server's envelope) ends the order as unknown at once: the server may
// have settled it (a free top-up), so it is neither a refusal nor sent again. Every order is
// answered once. Main thread only; kept alive by the plugin, by its own request and by
// its alert until the player answers it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "gamesdk/SError.h"
#include "gamesdk/SPayOrder.h"
#include "gamesdk/SRequest.h"
#include "platform/foundation/Object.h"
#include "platform/uikit/AlertView.h"

class SPayOrderHandlerDelegate {
 public:
  virtual ~SPayOrderHandlerDelegate() = default;
  virtual void onCreatePayOrderSuccess(const SPayOrderPtr& order) = 0;
  virtual void onCreatePayOrderFailure(const SErrorPtr& error) = 0;
  // The server may have settled the order, but its answer was lost or unreadable (`cause`: the
  // request's error, or the error status). The order must not be paid or asked for again.
  virtual void onCreatePayOrderUnknown(const SErrorPtr& cause) = 0;
};

class SPayOrderHandler : public ns::Object, public ui::AlertViewDelegate {
 public:
  // What the player reads, and the game hears, when the order's outcome is unknown: the
  // checkout's own text for it.
  static constexpr const char* kOutcomeUnknown = "支付结果未知，请稍后在账单中查看";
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
  void didAnswer(const SRequestPtr& request, const ns::Value& json);
  void didFail(const SRequestPtr& request, const SErrorPtr& error);
  void endUnknown(const SErrorPtr& cause);
  // Shows why the order failed; the tap reports `failure` (its message is the alert's).
  void refusalAlert(const std::string& title, const SErrorPtr& failure, const std::string& button,
                    long tag);

  ns::Dictionary params_;
  std::weak_ptr<SPayOrderHandlerDelegate> delegate_;
  SPayOrderPtr payOrder_;
  SPayInfoPtr payInfo_;
  // What the tap on a failure's alert reports.
  SErrorPtr failure_;
};

using SPayOrderHandlerPtr = std::shared_ptr<SPayOrderHandler>;
