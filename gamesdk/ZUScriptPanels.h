// The alert, confirm and text-input panels every page of the shell shows for its page's script
// dialogs: one look and one answer rule for the game page, the in-app page and the activity
// pages. Each completion runs exactly once, when the user picks a button.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace ui {
class ViewController;
}

namespace ZUScriptPanels {

// Title "", the message, one "确认" button.
void presentAlert(ui::ViewController& presenter, const std::string& message,
                  std::function<void()> completion);
// Title "提示", the message, "取消" (NO) and "确认" (YES).
void presentConfirm(ui::ViewController& presenter, const std::string& message,
                    std::function<void(bool)> completion);
// The prompt as title, a field holding the default text, "完成" answering the field's text.
void presentTextInput(ui::ViewController& presenter, const std::string& prompt,
                      const std::optional<std::string>& defaultText,
                      std::function<void(std::optional<std::string>)> completion);

}  // namespace ZUScriptPanels
