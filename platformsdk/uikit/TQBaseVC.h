// Base view controller of the login, checkout and web-pay screens: a bold title label made anew on
// each appearance, a back item that dismisses a one-screen stack or pops a deeper one, a custom
// title view with an icon, and text fields whose return key closes the keyboard.
// Shown inside a navigation controller in a window of its own. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/Image.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewController.h"

class TQBaseVC : public ui::ViewController, public ui::TextFieldDelegate {
 public:
  // Tag of the custom title view that SetBarTitleViewWithTitle puts on the bar.
  static constexpr long kBarTitleViewTag = 10001;

  std::string className() const override { return "TQBaseVC"; }

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  // Shows the text in the title label; a text set before the first appearance shows from that
  // appearance on (each appearance makes a new label). The base title is not set.
  void setTitle(const std::string& title) override;

  void createLeftItem();
  void hiddenLeftBtn();
  void hiddenNavBar(bool hidden);
  void SetBarTitleViewWithTitle(const std::string& title, const ui::ImagePtr& image);
  virtual void popAction();

  std::optional<bool> textFieldShouldChangeCharactersInRange(
      ui::TextField& textField, ui::Range range, const std::string& replacement) override;
  std::optional<bool> textFieldShouldBeginEditing(ui::TextField&) override { return true; }
  void touchesBegan(const ui::Touches& touches, const ui::Event* event) override;

  const std::shared_ptr<ui::Label>& titlelable() const { return titlelable_; }

 private:
  std::shared_ptr<ui::Label> titlelable_;
  // The last text given to setTitle, for the label of the next appearance; cleared by a custom
  // title view.
  std::optional<std::string> titleText_;
};
