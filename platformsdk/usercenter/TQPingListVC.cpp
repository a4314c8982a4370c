#include "platformsdk/usercenter/TQPingListVC.h"

#include "platformsdk/core/KPTSdpNetTool.h"
#include "platformsdk/core/TQValueText.h"
#include "platformsdk/uikit/KPTMessage.h"
#include "platformsdk/usercenter/TQSuListReply.h"

const std::shared_ptr<TQInputView>& TQPingListVC::inputView() {
  if (!inputView_) {
    inputView_ = std::make_shared<TQInputView>();
    auto me = std::static_pointer_cast<TQPingListVC>(self());
    inputView_->setDelegate(std::shared_ptr<TQInputViewDelegate>(me, me.get()));
  }
  return inputView_;
}

std::shared_ptr<TQPingModel> TQPingListVC::modelAt(std::size_t row) {
  auto& rows = dataSource();
  return row < rows.size() ? rows[row].asObject<TQPingModel>() : nullptr;
}

ns::Value TQPingListVC::request(int pagecode) const {
  ns::Dictionary d;
  for (auto& [key, value] : listParameters()) d.setObject(key, value);
  d.setObject("pagecode", ns::Value(pagecode));
  return ns::Value(std::move(d));
}

void TQPingListVC::append(const ns::Value& c) {
  for (auto& model : TQPingModel::modelsWithArray(c["lists"]))
    dataSource().push_back(ns::Value(model));
}

void TQPingListVC::tableViewDidTriggerHeaderRefresh() {
  std::weak_ptr<TQPingListVC> weak = std::static_pointer_cast<TQPingListVC>(self());
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      listPath(), request(1),
      [weak](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        if (reply["a"].intValue() != 1) {
          KPTMessage::showMessage(TQValueText::text(reply["b"]), me->view());
          // The rows stay; the pull-down control is let go rather than left spinning.
          me->tableViewDidFinishTriggerHeader(true, false);
          return;
        }
        const ns::Value& c = reply["c"];
        me->dataSource().clear();
        me->append(c);
        me->setPage(TQSuListReply::page(c["now_page"], 1));
        me->setTotalPage(c["total_page"].intValue());
        me->setShowRefreshFooter(true);
        me->tableViewDidFinishTriggerHeader(true, true);
      },
      [weak](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) me->tableViewDidFinishTriggerHeader(true, false);
      });
}

void TQPingListVC::tableViewDidTriggerFooterRefresh() {
  const int asked = page() + 1;
  setPage(asked);
  std::weak_ptr<TQPingListVC> weak = std::static_pointer_cast<TQPingListVC>(self());
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      listPath(), request(asked),
      [weak, asked](const ns::Value& reply) {
        auto me = weak.lock();
        if (!me) return;
        const ns::Value& c = reply["c"];
        me->append(c);
        me->setPage(TQSuListReply::page(c["now_page"], asked));
        me->tableViewDidFinishTriggerHeader(false, true);
      },
      [weak](const ns::ErrorPtr&) {
        if (auto me = weak.lock()) me->tableViewDidFinishTriggerHeader(false, false);
      });
}

void TQPingListVC::inputViewDidClickSendButton(TQInputView& bar) {
  const std::string content = bar.plainText();
  bar.clearText();
  doCommitWithText(content);
}

void TQPingListVC::doCommitWithText(const std::string& content) {
  ns::Dictionary d;
  for (auto& [key, value] : commitParameters(content)) d.setObject(key, value);
  // The page is kept until the answer is shown.
  auto me = std::static_pointer_cast<TQPingListVC>(self());
  KPTSdpNetTool::sharedTool()->PostWithURLString(
      "Sdkcomments/commit", ns::Value(std::move(d)),
      [me](const ns::Value& reply) {
        KPTMessage::showMessage(TQValueText::text(reply["b"]), me->view());
      },
      [me](const ns::ErrorPtr&) {
        KPTMessage::showMessage(std::string("服务器错误"), me->view());
      });
}

long TQPingListVC::tableViewNumberOfRowsInSection(ui::TableView&, long) {
  return static_cast<long>(dataSource().size());
}
