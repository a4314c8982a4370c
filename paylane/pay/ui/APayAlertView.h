// One dialog face of the payment SDK: an alert controller presented from a clear view on the key
// window where the system has alert controllers, else the older alert view. Button indices run from
// 0 in the order the buttons are added (the cancel button first). The delegate hears of a button on
// a later main-loop turn. Resigning active dismisses the dialog with the cancel index; releasing it
// takes it off the screen without telling the delegate, so the owner keeps it for as long as it is
// to stay up.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"
#include "platform/uikit/AlertController.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/ViewController.h"

class APayAlertView;

class APayAlertViewDelegate {
 public:
  virtual ~APayAlertViewDelegate() = default;
  virtual void alertViewClickedButtonAtIndex(APayAlertView& alertView, long buttonIndex) = 0;
};

class APayAlertView : public ns::Object, public ui::AlertViewDelegate {
 public:
  // internal_init only: no dialog yet, no cancel button.
  APayAlertView();
  // A dialog with its buttons: the cancel button (when given) first, then the others in order.
  static std::shared_ptr<APayAlertView> create(const std::string& title, const std::string& message,
                                               const std::shared_ptr<APayAlertViewDelegate>& delegate,
                                               const std::optional<std::string>& cancelButtonTitle,
                                               const std::vector<std::string>& otherButtonTitles);
  // The same on an owned dialog (the buttons hold it weakly, so it must already be owned).
  void initWithTitle(const std::string& title, const std::string& message,
                     const std::shared_ptr<APayAlertViewDelegate>& delegate,
                     const std::optional<std::string>& cancelButtonTitle,
                     const std::vector<std::string>& otherButtonTitles);
  ~APayAlertView() override;
  APayAlertView(const APayAlertView&) = delete;
  APayAlertView& operator=(const APayAlertView&) = delete;
  std::string className() const override { return "APayAlertView"; }

  // Style 0 default, 1 cancel. The new button's index, or -1 (no title, no dialog, or the older
  // alert view, which numbers its buttons itself).
  long actionWithTitle(const std::optional<std::string>& title, long style);
  void show();
  void dismissWithClickedButtonIndex(long buttonIndex, bool animated);
  // What a button does: tells the delegate (later) and stops watching resign-active.
  void alertViewClickedButtonAtIndex(long buttonIndex);
  // The same from the older alert view's buttons.
  void alertViewClickedButtonAtIndex(ui::AlertView& alertView, long buttonIndex) override;
  void applicationEnterBackground(const ns::Notification& notification);

  long cancelButtonIndex() const {
    return alertContrller_ ? cancelButtonIndex_ : alertView_ ? alertView_->cancelButtonIndex() : -1;
  }
  void setCancelButtonIndex(long index) { cancelButtonIndex_ = index; }
  long totalIndex() const { return totalIndex_; }
  void setTotalIndex(long index) { totalIndex_ = index; }
  std::shared_ptr<APayAlertViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<APayAlertViewDelegate>& d) { delegate_ = d; }
  const std::shared_ptr<ui::AlertController>& alertContrller() const { return alertContrller_; }
  void setAlertContrller(const std::shared_ptr<ui::AlertController>& c) { alertContrller_ = c; }
  const std::shared_ptr<ui::ViewController>& bottomContrller() const { return bottomContrller_; }
  void setBottomContrller(const std::shared_ptr<ui::ViewController>& c) { bottomContrller_ = c; }
  const std::shared_ptr<ui::AlertView>& alertView() const { return alertView_; }
  void setAlertView(const std::shared_ptr<ui::AlertView>& v) { alertView_ = v; }

 private:
  void internalInit();
  void stopObserving();
  void tellDelegateLater(long buttonIndex);
  void takeDown();

  std::weak_ptr<APayAlertViewDelegate> delegate_;
  std::shared_ptr<ui::AlertView> alertView_;  // only when there is no alert controller
  std::shared_ptr<ui::AlertController> alertContrller_;
  std::shared_ptr<ui::ViewController> bottomContrller_;
  long cancelButtonIndex_ = -1;
  long totalIndex_ = 0;
};
