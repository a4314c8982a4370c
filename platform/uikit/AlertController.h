// Alert controllers: a title, a message, actions (default, cancel, destructive; at most one cancel)
// and text fields, presented on a controller like any other. Presenting one leaves the presenter on
// screen (no appearance events for it). Choosing an action dismisses the alert without animation,
// then runs the action's handler.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/Button.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewController.h"

namespace ui {

enum class AlertControllerStyle { ActionSheet = 0, Alert = 1 };
enum class AlertActionStyle { Default = 0, Cancel = 1, Destructive = 2 };

class AlertAction : public ns::Object {
 public:
  using Handler = std::function<void(AlertAction&)>;
  AlertAction(const std::string& title, AlertActionStyle style, Handler handler)
      : title_(title), style_(style), handler_(std::move(handler)) {}
  static std::shared_ptr<AlertAction> actionWithTitle(const std::string& title, AlertActionStyle style, Handler handler) {
    return std::make_shared<AlertAction>(title, style, std::move(handler));
  }
  std::string className() const override { return "UIAlertAction"; }
  const std::string& title() const { return title_; }
  AlertActionStyle style() const { return style_; }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool e) { enabled_ = e; }
  const Handler& handler() const { return handler_; }

 private:
  std::string title_;
  AlertActionStyle style_;
  Handler handler_;
  bool enabled_ = true;
};

using AlertActionPtr = std::shared_ptr<AlertAction>;

class AlertController : public ViewController {
 public:
  AlertController(const std::string& title, const std::string& message, AlertControllerStyle style);
  static std::shared_ptr<AlertController> alertControllerWithTitle(const std::string& title, const std::string& message,
                                                                   AlertControllerStyle style) {
    return std::make_shared<AlertController>(title, message, style);
  }
  std::string className() const override { return "UIAlertController"; }

  const std::string& message() const { return message_; }
  void setMessage(const std::string& m) { message_ = m; }
  AlertControllerStyle preferredStyle() const { return style_; }
  // A second cancel action is refused (logged), as the platform refuses it.
  bool addAction(const AlertActionPtr& action);
  const std::vector<AlertActionPtr>& actions() const { return actions_; }
  AlertActionPtr preferredAction() const { return preferred_; }
  void setPreferredAction(const AlertActionPtr& a) { preferred_ = a; }
  // Alerts only (an action sheet cannot take text fields).
  void addTextFieldWithConfigurationHandler(const std::function<void(TextField&)>& configure);
  const std::vector<std::shared_ptr<TextField>>& textFields() const { return fields_; }

  // What a tap on an action's button does. Disabled actions do nothing. Answers whether it ran.
  bool performAction(const AlertActionPtr& action);
  // The button showing an action.
  std::shared_ptr<Button> buttonForAction(const AlertActionPtr& action) const;

  void loadView() override;
  void viewDidLayoutSubviews() override;

 private:
  std::string message_;
  AlertControllerStyle style_;
  std::vector<AlertActionPtr> actions_;
  AlertActionPtr preferred_;
  std::vector<std::shared_ptr<TextField>> fields_;
  std::vector<std::shared_ptr<Button>> buttons_;
  std::vector<std::shared_ptr<View>> lines_;
  std::shared_ptr<View> box_;
  std::shared_ptr<Label> titleLabel_, messageLabel_;
  bool performing_ = false;
};

}  // namespace ui
