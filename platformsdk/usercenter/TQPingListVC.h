// What the comment page and the reply page share: a paged list of comments in the a/b/c envelope
// with the page inside "c" (page 1 on load, further pages through the auto footer installed after
// the first answer; a refused first page shows the server's message), and the input bar at the
// bottom whose send posts the text (the bar is emptied first; the server's message is shown
// whatever it says, and the list is not reloaded). Subclasses give the endpoint and parameters.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platformsdk/uikit/TQInputView.h"
#include "platformsdk/uikit/TQRefreshViewController.h"
#include "platformsdk/usercenter/TQPingModel.h"

class TQPingListVC : public TQRefreshViewController, public TQInputViewDelegate {
 public:
  using Parameters = std::vector<std::pair<std::string, ns::Value>>;

  // Made on first use; the screen is its delegate.
  const std::shared_ptr<TQInputView>& inputView();
  // The comment shown at a row (nullptr outside the rows).
  std::shared_ptr<TQPingModel> modelAt(std::size_t row);

  void tableViewDidTriggerHeaderRefresh() override;
  void tableViewDidTriggerFooterRefresh() override;
  void doCommitWithText(const std::string& text);
  void inputViewDidClickSendButton(TQInputView& inputView) override;

  long tableViewNumberOfRowsInSection(ui::TableView&, long) override;

 protected:
  virtual const char* listPath() const = 0;
  // The list's parameters in the order sent, "pagecode" excluded.
  virtual Parameters listParameters() const = 0;
  virtual Parameters commitParameters(const std::string& text) const = 0;
  static ns::Value text(const std::optional<std::string>& value) {
    return value ? ns::Value(*value) : ns::Value();
  }

 private:
  ns::Value request(int pagecode) const;
  void append(const ns::Value& c);
  std::shared_ptr<TQInputView> inputView_;
};
