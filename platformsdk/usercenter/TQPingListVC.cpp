/*
 * Turns list answers into comment models and sends what is typed in the input bar. Each model read
 * is reported to TQPingRow, which can then drop its hold on a like. A send goes from the bar
 * through the busy guard to the server, and both outcomes end in the guard's release and a
 * message.
 */
#include "platformsdk/usercenter/TQPingListVC.h"

#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/usercenter/TQPingRow.h"
#include "platformsdk/usercenter/TQSuListReply.h"

const std::shared_ptr<TQInputView>& TQPingListVC::inputView() {
  if (!inputView_) {
    inputView_ = std::make_shared<TQInputView>();
    auto me = std::static_pointer_cast<TQPingListVC>(self());
    // The pointer shares the screen's ownership count but points at its delegate base.
    inputView_->setDelegate(std::shared_ptr<TQInputViewDelegate>(me, me.get()));
  }
  return inputView_;
}

std::shared_ptr<TQPingModel> TQPingListVC::modelAt(std::size_t row) {
  auto& rows = dataSource();
  return row < rows.size() ? rows[row].asObject<TQPingModel>() : nullptr;
}

std::vector<ns::Value> TQPingListVC::rowsOfList(const ns::Value& list) const {
  auto rows = TQSuListReply::models<TQPingModel>(list);
  // Without this step an accepted like would stay held for as long as the process runs.
  for (const auto& row : rows) TQPingRow::listShows(*row.asObject<TQPingModel>());
  return rows;
}

void TQPingListVC::didRefuseFirstPage(const ns::Value& reply) {
  TQSuPagedListVC::didRefuseFirstPage(reply);
  tableViewDidFinishTriggerHeader(true, false);
}

void TQPingListVC::inputViewDidClickSendButton(TQInputView& bar) {
  // Tested before the bar is cleared: doCommitWithText would also refuse, but by then the text
  // would be gone.
  if (posting_.isBusy()) return;  // the text waits in the bar
  const std::string content = bar.plainText();
  bar.clearText();
  doCommitWithText(content);
}

void TQPingListVC::doCommitWithText(const std::string& content) {
  const auto& bar = inputView();
  // Both send buttons, the bar's and the sticker keyboard's, are handed to the guard, since either
  // can start a post. Each callback below must call end(), or later sends stay refused.
  if (!posting_.begin({bar->sendBtn(), bar->stickerKeyboard()->sendButton()})) return;
  // The page is kept until the answer is shown.
  auto me = std::static_pointer_cast<TQPingListVC>(self());
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      "Sdkcomments/commit", ns::Value(commitParameters(content)),
      [me](const ns::Value& reply) {
        me->posting_.end();
        KPTMessage::showMessage(TQValueText::text(reply["b"]), me->view());
      },
      [me](const ns::ErrorPtr&) {
        me->posting_.end();
        KPTMessage::showMessage(std::string("服务器错误"), me->view());
      });
}
