/*
 * Wraps whichever of two platform dialogs initWithTitle picks; later methods branch on whether
 * alertView_ or alertContrller_ is set, the older one first. Button presses, explicit dismissals
 * and resign-active all end in tellDelegateLater, which reports on a later main-queue turn and
 * keeps the object alive until then. Each of these paths also removes the resign-active observer,
 * so a later notification adds no cancel answer to a dialog already answered. Destruction takes
 * the dialog down without a report. A shared_ptr must own the object before initWithTitle or show
 * runs.
 */
#include "paylane/pay/ui/APayAlertView.h"

#include "paylane/pay/ui/MMPTools.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Color.h"

APayAlertView::APayAlertView() { internalInit(); }

std::shared_ptr<APayAlertView> APayAlertView::create(const std::string& title, const std::string& message,
                                                     const std::shared_ptr<APayAlertViewDelegate>& delegate,
                                                     const std::optional<std::string>& cancelButtonTitle,
                                                     const std::vector<std::string>& otherButtonTitles) {
  auto alert = std::make_shared<APayAlertView>();
  alert->initWithTitle(title, message, delegate, cancelButtonTitle, otherButtonTitles);
  return alert;
}

void APayAlertView::initWithTitle(const std::string& title, const std::string& message,
                                  const std::shared_ptr<APayAlertViewDelegate>& delegate,
                                  const std::optional<std::string>& cancelButtonTitle,
                                  const std::vector<std::string>& otherButtonTitles) {
  delegate_ = delegate;
  if (ns::ClassRegistry::isRegistered("UIAlertController")) {
    alertContrller_ = ui::AlertController::alertControllerWithTitle(
        title, message, ui::AlertControllerStyle::Alert);
    if (cancelButtonTitle) actionWithTitle(*cancelButtonTitle, 1);
  } else {
    // Shares this object's reference count while pointing at its AlertViewDelegate base, so no
    // second, independent owner count is created.
    auto self = std::static_pointer_cast<APayAlertView>(shared_from_this());
    alertView_ = std::make_shared<ui::AlertView>(
        title, message, std::shared_ptr<ui::AlertViewDelegate>(self, self.get()), cancelButtonTitle,
        std::vector<std::string>{});
  }
  // The alert view was built with an empty list, so its other buttons are appended here. On the
  // controller, a cancel button and two others get indices 0, 1 and 2; without the cancel button
  // the two get 0 and 1.
  for (const auto& other : otherButtonTitles) actionWithTitle(other, 0);
}

APayAlertView::~APayAlertView() {
  stopObserving();
  // takeDown rather than dismissWithClickedButtonIndex, whose shared_from_this cannot work once
  // the last owner is gone.
  takeDown();
  cancelButtonIndex_ = -1;
}

void APayAlertView::internalInit() {
  cancelButtonIndex_ = -1;
  // The block runs only while this object lives: the destructor removes it first.
  ns::NotificationCenter::defaultCenter()->addObserver(
      this, std::string(ui::ApplicationWillResignActiveNotification), nullptr,
      [this](const ns::Notification& n) { applicationEnterBackground(n); });
}

void APayAlertView::stopObserving() {
  ns::NotificationCenter::defaultCenter()->removeObserver(this, ui::ApplicationWillResignActiveNotification);
}

long APayAlertView::actionWithTitle(const std::optional<std::string>& title, long style) {
  if (!title) return -1;
  if (alertView_) {
    alertView_->addButtonWithTitle(*title);
    return -1;
  }
  if (!alertContrller_ || !ns::ClassRegistry::isRegistered("UIAlertAction")) return -1;
  const long index = totalIndex_;
  // Weak because this object owns the controller, which holds the action; a strong capture would
  // close a cycle and the destructor would not run.
  std::weak_ptr<ns::Object> weak = weak_from_this();
  auto action = ui::AlertAction::actionWithTitle(
      *title, style == 1 ? ui::AlertActionStyle::Cancel : ui::AlertActionStyle::Default,
      [weak, index](ui::AlertAction&) {
        if (auto strong = std::static_pointer_cast<APayAlertView>(weak.lock())) {
          strong->alertViewClickedButtonAtIndex(index);
        }
      });
  // The platform refuses a second cancel action; such a button is not added and has no index.
  if (!alertContrller_->addAction(action)) return -1;
  if (style == 1) cancelButtonIndex_ = index;
  // Advances only for accepted buttons, so a refusal leaves no gap: with cancel at 0, a refused
  // second cancel keeps the total at 1 and the next default button gets index 1.
  ++totalIndex_;
  return index;
}

void APayAlertView::show() {
  if (alertView_) {
    alertView_->show();
    return;
  }
  if (!alertContrller_) return;
  if (!bottomContrller_) {
    bottomContrller_ = std::make_shared<ui::ViewController>();
    bottomContrller_->view()->setBackgroundColor(ui::Color::clearColor());
  }
  auto view = bottomContrller_->view();
  if (!view->superview()) {
    if (auto window = MMPTools::keyWindow()) {
      view->setFrame(window->bounds());
      window->addSubview(view);
    }
  }
  // A dialog dismissed or released while it slides in cannot leave then; it leaves at the end of
  // the presentation instead of staying on screen with buttons that reach nobody.
  std::weak_ptr<ns::Object> weak = weak_from_this();
  std::weak_ptr<ui::AlertController> presented = alertContrller_;
  std::weak_ptr<ui::ViewController> presenter = bottomContrller_;
  bottomContrller_->presentViewController(alertContrller_, true, [weak, presented, presenter] {
    auto self = std::static_pointer_cast<APayAlertView>(weak.lock());
    auto alert = presented.lock();
    // A released owner and an alertContrller_ that was reset or replaced both mean this dialog was
    // given up; one that is still current stays up.
    if (!alert || (self && self->alertContrller_ == alert)) return;
    if (alert->presentingViewController()) alert->dismissViewControllerAnimated(false, nullptr);
    if (auto bottom = presenter.lock()) bottom->view()->removeFromSuperview();
  });
}

void APayAlertView::tellDelegateLater(long buttonIndex) {
  if (!delegate_.lock()) return;
  // The dialog stays alive until its delegate has heard of the button.
  auto self = std::static_pointer_cast<APayAlertView>(shared_from_this());
  ns::dispatchMain([self, buttonIndex] {
    // Looked up again, because the delegate is held weakly and may be gone or replaced by the time
    // this turn runs.
    if (auto d = self->delegate_.lock()) d->alertViewClickedButtonAtIndex(*self, buttonIndex);
  });
}

void APayAlertView::alertViewClickedButtonAtIndex(long buttonIndex) {
  tellDelegateLater(buttonIndex);
  stopObserving();
}

void APayAlertView::alertViewClickedButtonAtIndex(ui::AlertView&, long buttonIndex) {
  alertViewClickedButtonAtIndex(buttonIndex);
}

void APayAlertView::dismissWithClickedButtonIndex(long buttonIndex, bool animated) {
  (void)animated;  // the alert controller always leaves without animation here
  tellDelegateLater(buttonIndex);
  stopObserving();
  if (alertView_) {
    // Cleared before dismissing, so the alert view cannot report the same button back as a second
    // press.
    alertView_->setDelegate(nullptr);
    alertView_->dismissWithClickedButtonIndex(buttonIndex, animated);
    alertView_.reset();
    return;
  }
  // takeDown still needs both pointers, so they are reset after it. The reset also tells show's
  // completion block that a dialog caught mid-presentation was abandoned, and makes
  // cancelButtonIndex() answer -1 from here on.
  takeDown();
  alertContrller_.reset();
  bottomContrller_.reset();
}

void APayAlertView::takeDown() {
  if (alertView_) {
    alertView_->setDelegate(nullptr);
    alertView_->dismissWithClickedButtonIndex(alertView_->cancelButtonIndex(), false);
    return;
  }
  if (alertContrller_ && alertContrller_->presentingViewController() && !alertContrller_->isBeingPresented()) {
    alertContrller_->dismissViewControllerAnimated(false, nullptr);
  }
  // isViewLoaded is asked first because view() would create the view merely to remove it.
  if (bottomContrller_ && bottomContrller_->isViewLoaded()) bottomContrller_->view()->removeFromSuperview();
}

void APayAlertView::applicationEnterBackground(const ns::Notification&) {
  std::weak_ptr<ns::Object> weak = weak_from_this();
  // Deferred, so the dismissal, which removes this observer, does not run inside the
  // notification's own delivery. The index is read when the block runs; a controller without a
  // cancel button gives -1.
  ns::dispatchMain([weak] {
    if (auto strong = std::static_pointer_cast<APayAlertView>(weak.lock())) {
      strong->dismissWithClickedButtonIndex(strong->cancelButtonIndex(), false);
    }
  });
}
