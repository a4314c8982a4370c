// What the comment page and the reply page share: a paged list of comments in the a/b/c envelope
// with the page inside "c" (page 1 on load, further pages through the auto footer installed after
// the first answer; a refused first page shows the server's message), and the input bar at the
// bottom whose send posts the text (the bar is emptied first; the server's message is shown
// whatever it says, and the list is not reloaded). One post at a time: while one is out the send
// buttons are disabled and a send posts nothing, leaving its text in the bar. Subclasses give the
// endpoint and parameters. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platformsdk/uikit/TQBusyGuard.h"
#include "platformsdk/uikit/TQInputView.h"
#include "platformsdk/usercenter/TQPingModel.h"
#include "platformsdk/usercenter/TQSuPagedListVC.h"

class TQPingListVC : public TQSuPagedListVC, public TQInputViewDelegate {
 public:
  // Made on first use; the screen is its delegate.
  const std::shared_ptr<TQInputView>& inputView();
  // The comment shown at a row (nullptr outside the rows).
  std::shared_ptr<TQPingModel> modelAt(std::size_t row);

  void doCommitWithText(const std::string& text);
  void inputViewDidClickSendButton(TQInputView& inputView) override;

 protected:
  // The post's keys in the order sent.
  virtual ns::Dictionary commitParameters(const std::string& text) const = 0;

  bool firstPageReadsStatus() const override { return true; }
  ns::Value listRows(const ns::Value& reply) const override { return reply["c"]["lists"]; }
  ns::Value listNowPage(const ns::Value& reply) const override { return reply["c"]["now_page"]; }
  ns::Value listTotalPage(const ns::Value& reply) const override {
    return reply["c"]["total_page"];
  }
  // Each dictionary of the list becomes a TQPingModel.
  std::vector<ns::Value> rowsOfList(const ns::Value& list) const override;
  // The rows stay; the pull-down control is let go rather than left spinning.
  void didRefuseFirstPage(const ns::Value& reply) override;

 private:
  std::shared_ptr<TQInputView> inputView_;
  TQBusyGuard posting_;
};
