// What the wallet and platform-coin top-up screens share: one layout with six preset amounts or a
// free amount, a choice of Paylane or WeChat, and the pay button, which asks the platform server
// for an order under a HUD and hands it to the Paylane hand-off or to the web pay page. One
// top-up at a time: while its order is asked for or the provider has it unanswered, a tap on the
// pay button orders nothing. A wallet that has not answered once the player is back and a grace
// has passed ends the top-up as unknown (the money may have moved) and ends the provider's road
// for it, and its late answer is only logged, with the order number. The two screens differ only
// in the order they ask for and in what follows a payment. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/TextField.h"
#include "platform/uikit/ViewController.h"
#include "platformsdk/core/PaylaneInfo.h"
#include "platformsdk/core/TQProviderWait.h"
#include "platformsdk/core/TQWebPayVC.h"

class TQSuRechargeVC : public ui::ViewController, public ui::TextFieldDelegate {
 public:
  ~TQSuRechargeVC() override;

  // Outlets of the scene.
  std::shared_ptr<ui::ImageView> iconView;
  std::shared_ptr<ui::Label> nameL;
  std::shared_ptr<ui::Label> ptbL;
  std::shared_ptr<ui::Button> paylaneBtn;
  std::shared_ptr<ui::Button> wxBtn;
  std::shared_ptr<ui::ImageView> paylaneIcon;
  std::shared_ptr<ui::ImageView> wxIcon;
  std::shared_ptr<ui::View> plnView, wxView, moneyView;
  // Holds the six amount buttons, tagged 10 to 15.
  std::shared_ptr<ui::View> priceView;
  std::shared_ptr<ui::TextField> priceF;
  std::shared_ptr<ui::Button> payBtn;
  // The chosen pay button, and the chosen amount button (none while the free field is in use).
  std::weak_ptr<ui::Button> nowBtn;
  std::weak_ptr<ui::Button> priceBtn;

  std::vector<std::string> pricesArr;
  std::string money;
  bool isLayout = false;
  // The home reply's "uinfo": "avatar", and "money" (the coin balance).
  ns::Value dataDic;

  void loadView() override;
  void viewDidLoad() override;
  void viewWillLayoutSubviews() override;
  void touchesBegan(const ui::Touches& touches, const ui::Event* event) override;

  void doSelectedPriceBtn(ui::Button& sender);
  void payTypeBtnClick(ui::Button& sender);
  void doPay();
  bool isPaylane() const { return nowBtn.lock() == paylaneBtn; }

  void textFieldDidBeginEditing(ui::TextField& textField) override;
  std::optional<bool> textFieldShouldReturn(ui::TextField& textField) override;

 protected:
  virtual std::string navigationTitle() const = 0;
  virtual void _initUI();
  // Asks for the order of `money` by the chosen channel; the HUD is up.
  virtual void payOrder() = 0;

  // The order's outcomes, HUD first.
  void orderFailed(const ns::Value& message);
  // Hands a Paylane order over; `result` gets the provider's message, once, unless the top-up
  // ended as unknown first.
  void payByPaylane(const std::shared_ptr<PaylaneInfo>& order,
                    std::function<void(const std::string& message)> result);
  // Pushes the WeChat pay page; `back` runs after the page was popped on each return to the app.
  void payByWeChat(const std::string& url, std::function<void()> back);

 private:
  void markChosen(const std::shared_ptr<ui::Button>& button, bool chosen);
  void walletSilent(unsigned long topUp);

  bool paying_ = false;
  // The number of the latest top-up: an answer carries the number of the top-up it belongs to.
  unsigned long topUp_ = 0;
  TQProviderWait walletWait_;
  // The latest Paylane top-up at the plug, and the order number it names (for the logs).
  unsigned long handed_ = 0;
  std::string orderNo_;
};
