/*
 * Puts a page's script dialog on screen as an app alert and carries the player's answer back to
 * the engine. show() builds the alert with this object as its delegate; a button click writes the
 * answer into the engine's dialog, and the dismissal drops the alert and goes through close(),
 * which releases the engine's dialog and then tells the owner. Touches and edits of the entry are
 * reported to heard_ on the way and change nothing here.
 */
#include "platform/webkit/PageDialog.h"

#include <optional>
#include <utility>
#include <vector>

#include "platform/uikit/GestureRecognizer.h"

namespace wk::engine {

namespace {

// Hears each finger put down on the alert, whatever part of it takes the touch, and never
// recognises: the button or entry under the finger still gets the touch.
class TouchHeard : public ui::GestureRecognizer {
 public:
  explicit TouchHeard(std::function<void()> heard) : heard_(std::move(heard)) {}
  void touchBegan(const ui::Touch&) override {
    if (heard_) heard_();
  }

 private:
  std::function<void()> heard_;
};

constexpr const char* kOk = "确定";
constexpr const char* kCancel = "取消";

}  // namespace

PageDialog::PageDialog(WebKitScriptDialog* dialog, std::string host, PageInputObserver heard,
                       std::function<void()> closed)
    : dialog_(dialog),
      type_(webkit_script_dialog_get_dialog_type(dialog)),
      host_(std::move(host)),
      heard_(std::move(heard)),
      closed_(std::move(closed)) {}

PageDialog::~PageDialog() {
  // The delegate goes first: a dismissal reported back from here would reach close(), whose
  // shared_from_this() throws once the last owner is gone. closed_ therefore does not run on this
  // path.
  if (alert_) {
    alert_->setDelegate(nullptr);
    alert_->dismissWithClickedButtonIndex(-1, false);
  }
}

void PageDialog::show() {
  // A second show(), or one after the dialog was closed, does nothing.
  if (alert_ || dialog_.closed) return;
  const char* text = webkit_script_dialog_get_message(dialog_.dialog);
  const std::string message = text ? text : "";
  const bool asks = type_ == WEBKIT_SCRIPT_DIALOG_CONFIRM || type_ == WEBKIT_SCRIPT_DIALOG_PROMPT;
  auto self = shared_from_this();
  alert_ = std::make_shared<ui::AlertView>(
      host_, message, self, asks ? std::optional<std::string>(kCancel) : std::nullopt,
      std::vector<std::string>{kOk});
  if (type_ == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    alert_->setAlertViewStyle(ui::AlertViewStyle::PlainTextInput);
    auto field = alert_->textFieldAtIndex(0);
    const char* preset = webkit_script_dialog_prompt_get_default_text(dialog_.dialog);
    field->setText(preset ? preset : "");
    field->setDelegate(self);
  }
  // Weak, so that the recognizer's callback does not itself keep this dialog alive.
  std::weak_ptr<PageDialog> weak = self;
  alert_->addGestureRecognizer(std::make_shared<TouchHeard>([weak] {
    if (auto dialog = weak.lock(); dialog && dialog->heard_) dialog->heard_(PageInput::Touch);
  }));
  alert_->show();
}

void PageDialog::dismiss() {
  if (alert_) {
    alert_->dismissWithClickedButtonIndex(-1, false);  // tells alertViewDidDismiss: closes
  } else {
    close();
  }
}

std::shared_ptr<ui::AlertView> PageDialog::alert() const {
  return alert_ && alert_->isVisible() ? alert_ : nullptr;
}

void PageDialog::alertViewClickedButtonAtIndex(ui::AlertView& alert, long index) {
  // A plain alert matches neither branch below: it has no answer to write.
  const bool ok = index != alert.cancelButtonIndex();
  if (type_ == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog_.dialog, ok);
  } else if (type_ == WEBKIT_SCRIPT_DIALOG_PROMPT && ok) {
    // Left unset, the prompt answers null, as a cancelled one does.
    auto field = alert.textFieldAtIndex(0);
    webkit_script_dialog_prompt_set_text(dialog_.dialog, field ? field->text().c_str() : "");
  }
}

void PageDialog::alertViewDidDismissWithButtonIndex(ui::AlertView&, long) {
  // Dropped before close(), so alert() is already nullptr when closed_ runs and the destructor has
  // nothing left to dismiss.
  alert_.reset();
  close();
}

std::optional<bool> PageDialog::textFieldShouldChangeCharactersInRange(ui::TextField&, ui::Range,
                                                                       const std::string&) {
  if (heard_) heard_(PageInput::Key);
  return std::nullopt;
}

std::optional<bool> PageDialog::textFieldShouldReturn(ui::TextField&) {
  if (heard_) heard_(PageInput::Key);
  return std::nullopt;
}

void PageDialog::close() {
  if (dialog_.closed) return;
  auto keep = shared_from_this();  // the owner may drop this dialog when told
  dialog_.close();
  // Runs after the engine's dialog is closed, from a local that does not depend on the member.
  if (auto closed = std::move(closed_)) closed();
}

}  // namespace wk::engine
