// A script dialog of a page (alert, confirm, prompt) shown as the app's own alert, as the older
// view of a phone shows it: titled with the page's host, the page's message, its buttons in the
// app's language (确定, and 取消 for a confirm or a prompt; a prompt's entry holds its default
// text), fitting the screen. The player's touches on the alert and the keys typed into its entry
// are input on the page (told to `heard`); the alert showing is none. A button answers the engine;
// an alert taken down without one (the page went away) gives the engine the default answer, and
// so does a dialog dropped before it showed. Internal to platform/webkit. Main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/AlertView.h"
#include "platform/uikit/TextField.h"
#include "platform/webkit/Engine.h"

namespace wk::engine {

class PageDialog : public ui::AlertViewDelegate,
                   public ui::TextFieldDelegate,
                   public std::enable_shared_from_this<PageDialog> {
 public:
  // Holds the engine's dialog; nothing shows until show(). `closed` runs once the engine has its
  // answer (not when the dialog is dropped).
  PageDialog(WebKitScriptDialog* dialog, std::string host, PageInputObserver heard,
             std::function<void()> closed);
  ~PageDialog() override;
  PageDialog(const PageDialog&) = delete;
  PageDialog& operator=(const PageDialog&) = delete;

  void show();
  // Takes the alert down without a button: the engine gets the default answer.
  void dismiss();
  // The alert while it shows; nullptr before show() and once it is down.
  std::shared_ptr<ui::AlertView> alert() const;

  void alertViewClickedButtonAtIndex(ui::AlertView& alert, long index) override;
  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, long index) override;
  std::optional<bool> textFieldShouldChangeCharactersInRange(ui::TextField&, ui::Range,
                                                             const std::string&) override;
  std::optional<bool> textFieldShouldReturn(ui::TextField&) override;

 private:
  void close();

  ScriptDialog dialog_;
  WebKitScriptDialogType type_;
  std::string host_;
  PageInputObserver heard_;
  std::function<void()> closed_;
  std::shared_ptr<ui::AlertView> alert_;
};

}  // namespace wk::engine
