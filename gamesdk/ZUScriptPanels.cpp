/*
 * Builds one alert per script dialog, puts the page's completion into the button actions and
 * presents it on the given controller. The page's script stays blocked until the completion runs,
 * so a button added to a panel must call it too. The functions keep no state: what the answer
 * needs is captured by the actions.
 */
#include "gamesdk/ZUScriptPanels.h"

#include "platform/uikit/AlertController.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewController.h"

namespace ZUScriptPanels {

// The completion is called without a check, so it must not be empty; the same holds for the other
// two panels.
void presentAlert(ui::ViewController& presenter, const std::string& message,
                  std::function<void()> completion) {
  auto alert =
      ui::AlertController::alertControllerWithTitle("", message, ui::AlertControllerStyle::Alert);
  alert->addAction(ui::AlertAction::actionWithTitle(
      "确认", ui::AlertActionStyle::Default, [completion](ui::AlertAction&) { completion(); }));
  presenter.presentViewController(alert, true, nullptr);
}

// Each action holds its own copy of the completion, and choosing either button dismisses the
// alert, so one answer is given.
void presentConfirm(ui::ViewController& presenter, const std::string& message,
                    std::function<void(bool)> completion) {
  auto alert = ui::AlertController::alertControllerWithTitle("提示", message,
                                                             ui::AlertControllerStyle::Alert);
  alert->addAction(ui::AlertAction::actionWithTitle(
      "取消", ui::AlertActionStyle::Cancel, [completion](ui::AlertAction&) { completion(false); }));
  alert->addAction(ui::AlertAction::actionWithTitle(
      "确认", ui::AlertActionStyle::Default, [completion](ui::AlertAction&) { completion(true); }));
  presenter.presentViewController(alert, true, nullptr);
}

void presentTextInput(ui::ViewController& presenter, const std::string& prompt,
                      const std::optional<std::string>& defaultText,
                      std::function<void(std::optional<std::string>)> completion) {
  auto alert =
      ui::AlertController::alertControllerWithTitle(prompt, "", ui::AlertControllerStyle::Alert);
  // Copied, so that the handler does not depend on the caller's reference. A missing default
  // becomes an empty field.
  std::string preset = defaultText.value_or("");
  alert->addTextFieldWithConfigurationHandler(
      [preset](ui::TextField& field) { field.setText(preset); });
  // The action belongs to the alert: holding it strongly would make a cycle.
  std::weak_ptr<ui::AlertController> weak = alert;
  // There is no cancel button, so the page always receives a string, never the "no value" answer:
  // an untouched field returns the default text, and an alert already gone returns "".
  alert->addAction(ui::AlertAction::actionWithTitle("完成", ui::AlertActionStyle::Default,
                                                    [completion, weak](ui::AlertAction&) {
                                                      auto strong = weak.lock();
                                                      std::string text;
                                                      if (strong && !strong->textFields().empty())
                                                        text = strong->textFields().front()->text();
                                                      completion(text);
                                                    }));
  presenter.presentViewController(alert, true, nullptr);
}

}  // namespace ZUScriptPanels
