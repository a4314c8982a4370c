/*
 * Carries the shared behaviour of input forms: focus moves between fields, failed checks become
 * toasts, and two kinds of request run behind separate busy guards. A subclass registers its
 * fields, tests input with passes, then calls submit or sendCode. Replies reach the view through
 * weak pointers, and each path either releases its guard or leaves that to the form's closing
 * code.
 */
#include "platformsdk/core/TQFormView.h"

#include "platform/foundation/Format.h"
#include "platformsdk/core/NSObject+TQLoginAPI.h"
#include "platformsdk/core/NetWorkManager.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/KPTMessage.h"

std::optional<bool> TQFormView::textFieldShouldReturn(ui::TextField& textField) {
  textField.resignFirstResponder();
  // Writing `i + 1 < size` keeps an empty list from wrapping the unsigned index. With two fields
  // only index 0 is tested: return there focuses the second, while return in the second matches
  // nothing.
  for (std::size_t i = 0; i + 1 < order_.size(); ++i) {
    auto field = order_[i].lock();
    if (field.get() == &textField) {
      if (auto next = order_[i + 1].lock()) next->becomeFirstResponder();
      break;
    }
  }
  return true;
}

void TQFormView::touchesBegan(const ui::Touches&, const ui::Event*) { endEditing(true); }

void TQFormView::toast(const std::optional<std::string>& message) {
  KPTMessage::showMessage(message, self());
}

// The caller evaluates every condition before this runs, so a later check must not rely on an
// earlier one having passed. Their order decides which fault is shown.
bool TQFormView::passes(std::initializer_list<Check> checks) {
  for (const Check& check : checks) {
    if (!check.ok) {
      toast(std::string(check.fault));
      return false;
    }
  }
  return true;
}

// Replaces the earlier order. The fields must not be null, and the view must already have a shared
// owner. Fields are kept weakly, so a destroyed one is passed over.
void TQFormView::setFieldOrder(std::vector<std::shared_ptr<ui::TextField>> fields) {
  auto me = std::static_pointer_cast<TQFormView>(self());
  order_.clear();
  for (auto& f : fields) {
    f->setDelegate(me);
    order_.push_back(f);
  }
}

void TQFormView::flipSecret(ui::Button& eye, ui::TextField& field) {
  eye.setSelected(!eye.isSelected());
  // Reads the state after the flip: a tap on an unselected eye selects it and makes the text
  // readable.
  field.setSecureTextEntry(!eye.isSelected());
}

void TQFormView::removeWithCover(bool cover) {
  auto keep = self();  // the cover may hold the last reference to the view
  // The cover goes first, while superview() still leads to it.
  if (cover)
    if (auto parent = superview()) parent->removeFromSuperview();
  removeFromSuperview();
}

void TQFormView::submit(const std::shared_ptr<ui::Control>& sender, const std::string& path,
                        ns::Dictionary parameters, std::function<void()> done, bool toastAlways) {
  if (!commitGuard_.begin({sender})) return;
  std::weak_ptr<TQFormView> weak = std::static_pointer_cast<TQFormView>(self());
  NetWorkManager::sharedInstance()->PostCouponURL(
      path, ns::Value(std::move(parameters)),
      [weak, done = std::move(done), toastAlways](const ns::Value& reply) {
        // The strong pointer keeps the view alive through `done`, which may remove it from its
        // parent.
        auto me = weak.lock();
        if (!me) return;
        const bool ok = reply["a"].intValue() == 1;
        // Success keeps the guard held, so the form cannot be sent again while it is closing.
        if (!ok) me->commitGuard_.end();
        // The toast comes before `done`, because `done` may take down the view it is shown on.
        if (toastAlways || !ok) me->toast(TQValueText::text(reply["b"]));
        if (ok && done) done();
      },
      [weak](const ns::ErrorPtr&) {
        auto me = weak.lock();
        if (!me) return;
        me->commitGuard_.end();
        me->toast(std::string("服务器错误"));
      });
}

void TQFormView::sendCode(const std::shared_ptr<TQCountDownButton>& button,
                          const std::string& number, const std::string& name,
                          const std::string& type) {
  // A guard of its own, so asking for a code does not block a submission.
  if (!codeGuard_.begin({button})) return;
  std::weak_ptr<TQFormView> weak = std::static_pointer_cast<TQFormView>(self());
  TQLoginAPI::getSdkCodeWithNumber(
      ns::Value(number), ns::Value(name), ns::Value(type),
      [weak, button](const std::shared_ptr<TQBaseResponse>& response) {
        auto me = weak.lock();
        if (!me) return;
        me->codeGuard_.end();  // the countdown holds the button from here
        me->toast(TQValueText::text(response->mesage));
        button->setEnabled(false);
        // Written at once, so the button does not show its old title before the first tick.
        button->setTitle(ns::format("剩余%d秒", 30), ui::ControlStateNormal);
        button->startWithSecond(30);
        button->didChange(
            [](TQCountDownButton&, int second) { return ns::format("剩余%d秒", second); });
        button->didFinished([](TQCountDownButton& b, int) {
          // Ends the disabling done when the countdown began; without it no new code could be
          // requested.
          b.setEnabled(true);
          return std::string("重新获取");
        });
      },
      [weak, button](const ns::Value& message) {
        auto me = weak.lock();
        if (!me) return;
        me->codeGuard_.end();
        me->toast(TQValueText::text(message));
        button->setEnabled(true);
        button->setTitle(std::string("获取验证码"), ui::ControlStateNormal);
      });
}
